// SPDX-License-Identifier: Apache-2.0
// "Подготовка за подаване..." on the lots page, offscreen: the check's list, the signing choice
// and its one PIN, the progress and its Cancel, the contents and the folder.

#include "signing_world.h"
#include "three_lots.h"

#include "app/main_window.h"
#include "data/dataset.h"
#include "offer/offer_check_window.h"
#include "sign/signing_dialog.h"
#include "submission/bundle.h"
#include "submission/submission_window.h"
#include "ui/error_guard.h"
#include "ui/scripted_dialogs.h"

#include "tender_fixture.h"
#include "tests/app/start_client.h"
#include "tools/tender_description.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using Kind = ScriptedDialogs::Kind;
using submissiontest::kCompany;
using submissiontest::threeLots;

// How the bidder answers the signing choice: a certificate of the cards, one of a .p12 file
// chosen with its button, no signatures, or Cancel.
enum class Signing { Certificate, KeyFile, Unsigned, Cancel };

// Answers like ScriptedDialogs, and acts on the submission's own windows as the bidder would:
// the signing choice as `signing` says (the first certificate that can sign), the contents read
// and their folder opened.
class SubmissionDialogs : public ScriptedDialogs {
public:
    Signing signing = Signing::Certificate;
    QString contents;
    QString openedFolder;

    void showPreview(QDialog& dialog) override {
        ScriptedDialogs::showPreview(dialog);
        if (auto* choice = dynamic_cast<sign::SigningDialog*>(&dialog)) {
            if (signing == Signing::Unsigned)
                choice->btnUnsigned->click();
            else if (signing == Signing::Cancel)
                choice->btnClose->click();
            else if (signing == Signing::KeyFile)
                chooseKeyFile(*choice);
            else
                chooseFirstThatSigns(*choice);
        } else if (auto* end = dynamic_cast<submission::ContentsDialog*>(&dialog)) {
            contents = end->memContents->toPlainText();
            end->openFolder = [this](const QString& folder) { openedFolder = folder; };
            end->btnOpenFolder->click();
        }
    }

private:
    void chooseKeyFile(sign::SigningDialog& choice) {
        openFileAnswers.push_back(signtest::SigningWorld::get().path(QStringLiteral("signer.p12")));
        choice.btnKeyFile->click();
        choice.btnSign->click();
    }
    static void chooseFirstThatSigns(sign::SigningDialog& choice) {
        for (int row = 0; row < choice.lstCertificates->count(); ++row) {
            choice.lstCertificates->setCurrentRow(row);
            if (choice.btnSign->isEnabled()) {
                choice.btnSign->click();
                return;
            }
        }
    }
};

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

class SubmissionWindow : public ::testing::Test {
protected:
    void start(const nlohmann::json& tender) {
        tender::writeTender(tender, folder.file().toStdString());
        window = apptest::startClientIn(folder.path(), guard);
        window->show();
        window->pcMain->setCurrentWidget(window->tsObosobeniPozicii);
    }
    QString bundleFolder() const {
        return QDir(folder.path())
            .filePath(submission::bundleFolderName(QStringLiteral("417"), kCompany));
    }
    QStringList besideTheTender() const {
        QStringList found = entries(folder.path());
        found.removeOne(QStringLiteral("DB.mdb"));
        return found;
    }

    fixture::TenderFolder folder;
    SubmissionDialogs dialogs;
    ErrorGuard guard{dialogs};
    std::unique_ptr<TfmMain> window;
};

TEST_F(SubmissionWindow, TheButtonMakesTheFolderBesideTheTenderWithOnePinAndShowsItsContents) {
    start(threeLots(3.0, 0));
    dialogs.pinAnswers = {QByteArray(signtest::SigningWorld::kPin)};
    window->tsObosobeniPozicii->btnPodavane->click();
    ASSERT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u'\n').toStdString();
    EXPECT_EQ(dialogs.texts(Kind::Pin).size(), 1);
    ASSERT_EQ(besideTheTender(), QStringList{QFileInfo(bundleFolder()).fileName()});
    // Two lots of four files, each signed, and the contents.
    EXPECT_EQ(entries(bundleFolder()).size(), 17);
    QFile written(QDir(bundleFolder()).filePath(submission::contentsFileName()));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    QString onDisk = QString::fromUtf8(written.readAll());
    onDisk.remove(QChar(0xFEFF));
    onDisk.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(dialogs.contents.trimmed(), onDisk.trimmed());
    EXPECT_EQ(dialogs.openedFolder, bundleFolder());
}

// The password of a .p12 file, typed to show its certificate in the list, is the one answer for
// every signature.
TEST_F(SubmissionWindow, AKeyFilesPasswordIsTypedOnce) {
    start(threeLots(3.0, 0));
    dialogs.signing = Signing::KeyFile;
    dialogs.pinAnswers = {QByteArray(signtest::SigningWorld::kPassword)};
    window->tsObosobeniPozicii->btnPodavane->click();
    ASSERT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u'\n').toStdString();
    EXPECT_EQ(dialogs.texts(Kind::Pin).size(), 1);
    EXPECT_EQ(entries(bundleFolder()).filter(QStringLiteral(".p7s")).size(), 8);
}

TEST_F(SubmissionWindow, ACheckErrorIsListedAndItsLineOpensThePosition) {
    start(threeLots(0, 0));
    window->tsObosobeniPozicii->btnPodavane->click();
    EXPECT_EQ(dialogs.errors().size(), 1);
    EXPECT_TRUE(dialogs.texts(Kind::Pin).isEmpty());
    EXPECT_TRUE(dialogs.texts(Kind::Preview).isEmpty()); // no signing choice, no contents
    EXPECT_TRUE(besideTheTender().isEmpty());
    ASSERT_NE(window->fmProverka, nullptr);
    EXPECT_TRUE(window->fmProverka->isVisible());
    const std::vector<offercheck::Problem>& problems = window->fmProverka->problems();
    const auto line = std::find_if(problems.begin(), problems.end(), [](const auto& problem) {
        return problem.lotCode == QLatin1String("7") && problem.positionCode == QLatin1String("2");
    });
    ASSERT_NE(line, problems.end());
    window->fmProverka->activateLine(int(line - problems.begin()));
    EXPECT_EQ(window->pcMain->currentWidget(), window->tsEdit);
    EXPECT_EQ(window->qryData->fieldByName(QStringLiteral("PRODUCT_CODE")).asInteger(), 702);
}

// Without signatures the folder holds the files and the contents alone; a cancelled choice, a
// No to the warnings and a Cancel of the progress leave nothing and say nothing.
TEST_F(SubmissionWindow, UnsignedOrStoppedAtAnyQuestion) {
    start(threeLots(3.0, 1.0)); // lot 7's first price is above the estimate: a warning
    dialogs.signing = Signing::Unsigned;
    dialogs.confirmAnswers = {true};
    window->tsObosobeniPozicii->btnPodavane->click();
    ASSERT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u'\n').toStdString();
    const QStringList made = entries(bundleFolder());
    EXPECT_EQ(made.size(), 9);
    EXPECT_TRUE(made.filter(QStringLiteral(".p7s")).isEmpty());
    EXPECT_TRUE(dialogs.contents.contains(QStringLiteral("Подписал: без подпис")));
    ASSERT_TRUE(QDir(bundleFolder()).removeRecursively());

    dialogs.signing = Signing::Cancel;
    dialogs.confirmAnswers = {true};
    window->tsObosobeniPozicii->btnPodavane->click();
    dialogs.confirmAnswers = {false};
    window->tsObosobeniPozicii->btnPodavane->click();
    EXPECT_TRUE(besideTheTender().isEmpty());

    // Cancel pressed on the progress as soon as it shows.
    dialogs.signing = Signing::Unsigned;
    dialogs.confirmAnswers = {true};
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [] {
        for (QWidget* shown : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(shown);
                progress && progress->isVisible())
                progress->cancel();
    });
    cancel.start(0);
    EXPECT_FALSE(submission::prepareSubmission(
                     folder.file(), guard, window.get(), [] {}, std::chrono::milliseconds(0))
                     .has_value());
    cancel.stop();
    EXPECT_TRUE(besideTheTender().isEmpty());
    EXPECT_TRUE(dialogs.errors().isEmpty());
}

} // namespace
