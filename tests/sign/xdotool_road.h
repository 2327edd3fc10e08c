// SPDX-License-Identifier: Apache-2.0
#pragma once

// A bidder's road through the real windows on an X server: mouse and keyboard from xdotool,
// through the X server, and the steps run from a timer that keeps firing inside modal windows.

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace roadtest {

// xdotool, started without waiting: the click it makes opens modal windows, whose event loops
// must run while it works.
inline void xdotool(const QStringList& arguments) {
    ASSERT_TRUE(QProcess::startDetached(QStringLiteral("xdotool"), arguments));
}

inline void clickOn(const QWidget& widget, QPoint at = QPoint(-1, -1)) {
    if (at == QPoint(-1, -1))
        at = widget.rect().center();
    const QPoint global = widget.mapToGlobal(at);
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
             QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// Steps run one after another from a timer, which keeps firing inside the modal windows'
// event loops; a step returns true when it is done.
class Road {
public:
    void then(std::function<bool()> step) { steps_.push_back(std::move(step)); }
    // Runs the steps; false when they did not all finish within `timeoutMs`.
    bool run(int timeoutMs) {
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (next_ < steps_.size() && steps_[next_]())
                ++next_;
        });
        timer.start(100);
        QElapsedTimer elapsed;
        elapsed.start();
        while (next_ < steps_.size() && elapsed.elapsed() < timeoutMs)
            QTest::qWait(100);
        return next_ == steps_.size();
    }
    std::size_t reached() const { return next_; }

private:
    std::vector<std::function<bool()>> steps_;
    std::size_t next_ = 0;
};

template <typename T> T* modal(const char* objectName) {
    QWidget* window = QApplication::activeModalWidget();
    return window && window->objectName() == QLatin1String(objectName) && window->isVisible()
               ? qobject_cast<T*>(window)
               : nullptr;
}

// Types `pin` into the PIN dialog once it is shown and presses Enter. `typed` sees the field
// holding the whole PIN, just before Enter.
inline void enterPin(Road& road, const QString& pin,
                     std::function<void(const QLineEdit&)> typed = {}) {
    const auto field = std::make_shared<QPointer<QLineEdit>>();
    road.then([field, pin] {
        QWidget* dialog = modal<QWidget>("PinDialog");
        if (!dialog || !QTest::qWaitForWindowExposed(dialog))
            return false;
        *field = dialog->findChild<QLineEdit*>(QStringLiteral("pin"));
        EXPECT_FALSE(field->isNull());
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                 QString::number(dialog->winId()), QStringLiteral("type"),
                 QStringLiteral("--delay"), QStringLiteral("50"), pin});
        return !field->isNull();
    });
    road.then([field, pin, typed = std::move(typed)] {
        if (field->isNull() || (*field)->text() != pin)
            return false;
        if (typed)
            typed(**field);
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        return true;
    });
}

} // namespace roadtest
