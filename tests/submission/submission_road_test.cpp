// SPDX-License-Identifier: Apache-2.0
// The bidder's road to a submission in the real window on an X server (Xvfb): the lots page's
// "Подготовка за подаване..." pressed with the mouse, the check's warning answered, the token's
// certificate chosen, the PIN typed once on the keyboard, the contents shown and the folder
// opened; then every file of the folder is read back from disk.

#include "signing_world.h"
#include "three_lots.h"
#include "xdotool_road.h"

#include "app/main_window.h"
#include "offer/lots_page.h"
#include "sign/signing_dialog.h"
#include "sign/signing_key.h"
#include "sign/verification.h"
#include "submission/bundle.h"
#include "submission/submission_window.h"
#include "ui/dialogs.h"
#include "ui/error_guard.h"

#include "tender_fixture.h"
#include "tests/app/start_client.h"
#include "tools/tender_description.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using roadtest::clickOn;
using roadtest::modal;
using roadtest::Road;
using roadtest::xdotool;
using signtest::SigningWorld;

TEST(SubmissionRoad, ButtonCheckPinFolder) {
    fixture::TenderFolder folder;
    // Lot 7's first price is above the authority's estimate: the check warns.
    tender::writeTender(submissiontest::threeLots(3.0, 1.0), folder.file().toStdString());
    QtDialogs dialogs;
    ErrorGuard guard(dialogs);
    const std::unique_ptr<TfmMain> window = apptest::startClientIn(folder.path(), guard);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->pcMain->setCurrentWidget(window->tsObosobeniPozicii);
    QCoreApplication::processEvents();
    const QString made = QDir(folder.path())
                             .filePath(submission::bundleFolderName(QStringLiteral("417"),
                                                                    submissiontest::kCompany));

    sign::SigningDialog* choice = nullptr;
    submission::ContentsDialog* contents = nullptr;
    int pinsAsked = 0;
    QString opened;
    Road road;
    road.then([&] {
        clickOn(*window->tsObosobeniPozicii->btnPodavane);
        return true;
    });
    road.then([&] {
        QWidget* warning = modal<QWidget>("ConfirmWithDetails");
        if (!warning || !QTest::qWaitForWindowExposed(warning))
            return false;
        for (QPushButton* button : warning->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Да"))
                clickOn(*button);
        return true;
    });
    road.then([&] {
        choice = modal<sign::SigningDialog>("SigningDialog");
        return choice && QTest::qWaitForWindowExposed(choice) &&
               choice->lstCertificates->count() == 2;
    });
    road.then([&] {
        // The signer's certificate, chosen with the mouse; the expired one cannot sign.
        QListWidget& list = *choice->lstCertificates;
        for (int row = 0; row < list.count(); ++row) {
            list.setCurrentRow(row);
            if (choice->memDetails->toPlainText().contains(QStringLiteral("Сериен номер: 01\n"))) {
                list.setCurrentRow(1 - row);
                clickOn(*list.viewport(), list.visualItemRect(list.item(row)).center());
                return true;
            }
        }
        ADD_FAILURE() << "the signer's certificate is not listed";
        return false;
    });
    road.then([&] {
        if (!choice->btnSign->isEnabled())
            return false;
        clickOn(*choice->btnSign);
        return true;
    });
    enterPin(road, QString::fromLatin1(SigningWorld::kPin), [&](const QLineEdit&) { ++pinsAsked; });
    road.then([&] {
        // No second PIN dialog comes before the contents.
        if (modal<QWidget>("PinDialog") != nullptr)
            ++pinsAsked;
        contents = modal<submission::ContentsDialog>("ContentsDialog");
        if (!contents || !QTest::qWaitForWindowExposed(contents))
            return false;
        contents->openFolder = [&](const QString& shown) { opened = shown; };
        clickOn(*contents->btnOpenFolder);
        return true;
    });
    road.then([&] {
        if (opened.isEmpty())
            return false;
        clickOn(*contents->btnClose);
        return true;
    });
    road.then([&] { return QApplication::activeModalWidget() == nullptr; });
    EXPECT_TRUE(road.run(90000)) << "stopped before step " << road.reached() + 1;

    EXPECT_EQ(pinsAsked, 1);
    EXPECT_EQ(opened, made);
    const QStringList files = QDir(made).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files.size(), 17) << files.join(u' ').toStdString();
    for (const QString& name : files) {
        if (name.endsWith(QStringLiteral(".p7s")) || name == submission::contentsFileName())
            continue;
        const QString path = QDir(made).filePath(name);
        const sign::Verification verification = sign::verifyFile(
            path, sign::signaturePath(path), SigningWorld::get().path(QStringLiteral("ca.pem")));
        EXPECT_TRUE(verification.allHold())
            << name.toStdString() << verification.text().toStdString();
    }
}

} // namespace
