// SPDX-License-Identifier: Apache-2.0
#include "submission/submission_window.h"

#include "sign/signing_dialog.h"
#include "ui/dialogs.h"
#include "ui/error_guard.h"
#include "ui/wait_progress.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace submission {

ContentsDialog::ContentsDialog(const Bundle& bundle, QWidget* parent)
    : QDialog(parent), openFolder([](const QString& folder) {
          QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
      }) {
    setObjectName(QStringLiteral("ContentsDialog"));
    setWindowTitle(QStringLiteral("Подаването е готово"));
    auto* caption = new QLabel(QStringLiteral("Папката „%1“ съдържа:").arg(bundle.folder), this);
    caption->setWordWrap(true);
    caption->setTextInteractionFlags(Qt::TextSelectableByMouse);
    memContents = new QPlainTextEdit(bundle.contents(), this);
    memContents->setObjectName(QStringLiteral("memContents"));
    memContents->setReadOnly(true);
    memContents->setLineWrapMode(QPlainTextEdit::NoWrap);
    memContents->setAccessibleName(contentsFileName());
    btnOpenFolder = new QPushButton(QStringLiteral("Отваряне на папката"), this);
    btnOpenFolder->setObjectName(QStringLiteral("btnOpenFolder"));
    btnClose = new QPushButton(QStringLiteral("Затваряне"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOpenFolder);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(memContents);
    layout->addLayout(buttons);
    resize(900, 520);
    const QString folder = bundle.folder;
    connect(btnOpenFolder, &QPushButton::clicked, this, [this, folder] { openFolder(folder); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    btnOpenFolder->setFocus();
}

std::optional<Bundle> prepareSubmission(const QString& tenderFile, ErrorGuard& guard,
                                        QWidget* parent, const std::function<void()>& showProblems,
                                        std::chrono::milliseconds progressDelay) {
    Dialogs& dialogs = guard.dialogs();
    const KeyOpener chooseKey = [&]() -> std::unique_ptr<sign::SigningKey> {
        sign::SigningDialog choice(guard, QString(), parent,
                                   sign::SigningDialog::Purpose::ChooseAKey);
        dialogs.showPreview(choice);
        if (choice.result() == sign::SigningDialog::kWithoutSignatures)
            return nullptr;
        std::unique_ptr<sign::SigningKey> key;
        if (choice.result() == QDialog::Accepted)
            key = choice.openChosenKey();
        if (!key)
            throw Stopped();
        return key;
    };
    WaitProgress progress(parent, QStringLiteral("Подготовка за подаване…"), progressDelay);
    try {
        const Bundle bundle =
            makeBundle(tenderFile, QFileInfo(tenderFile).absolutePath(), dialogs, chooseKey,
                       [&progress](int done, int total, const QString& step) {
                           return progress.report(done, total, step);
                       });
        if (QProgressDialog* shown = progress.dialog())
            shown->hide();
        ContentsDialog contents(bundle, parent);
        dialogs.showPreview(contents);
        return bundle;
    } catch (const CheckRefused& refused) {
        showProblems();
        dialogs.error(QString::fromUtf8(refused.what()));
    } catch (const Stopped&) {
        // The bidder's own choice: nothing to tell.
    }
    return std::nullopt;
}

} // namespace submission
