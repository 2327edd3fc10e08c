// SPDX-License-Identifier: Apache-2.0
// The whole submission in one folder: the same bytes as the separate commands, every signature
// verified by openssl, the contents true to the files, and no folder at all after a refusal, a
// failure or a Cancel.

#include "brx_offer_run.h"
#include "offer_tender.h"
#include "print_test_support.h"
#include "signing_world.h"
#include "three_lots.h"

#include "export/offer_export.h"
#include "sign/signing_key.h"
#include "submission/bundle.h"
#include "submission/offer_readback.h"
#include "ui/scripted_dialogs.h"

#include "tender_fixture.h"
#include "tools/tender_generator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using exporttest::brxOffer;
using exporttest::ProgramRun;
using signtest::SigningWorld;

using submissiontest::kCompany;
using submissiontest::threeLots;

const QStringList kLotsTakenPartIn{QStringLiteral("3"), QStringLiteral("7")};

// The four files of a lot, in the order the folder lists them.
QStringList lotFiles(const QString& lot) {
    return {OfferExport::proposedFileName(PriceOffer, kCompany, lot),
            OfferExport::proposedFileName(TechnicalOffer, kCompany, lot),
            OfferExport::proposedPrintName(PriceOffer, kCompany, lot),
            OfferExport::proposedPrintName(TechnicalOffer, kCompany, lot)};
}

QString folderName() {
    return submission::bundleFolderName(QStringLiteral("417"), kCompany);
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int opensslVerify(const QString& file, const QString& signature) {
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-binary"),
                   QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"),
                   signature, QStringLiteral("-content"), file, QStringLiteral("-CAfile"),
                   SigningWorld::get().path(QStringLiteral("ca.pem")), QStringLiteral("-out"),
                   QStringLiteral("/dev/null")});
    if (!openssl.waitForFinished(20000) || openssl.exitStatus() != QProcess::NormalExit)
        return -1;
    return openssl.exitCode();
}

// Every signature in `folder` verified by openssl against the test authority; the files signed.
void expectEverySignatureVerifies(const QString& folder, const QStringList& signedFiles) {
    for (const QString& name : signedFiles) {
        const QString path = QDir(folder).filePath(name);
        EXPECT_EQ(opensslVerify(path, sign::signaturePath(path)), 0) << name.toStdString();
    }
}

std::unique_ptr<sign::SigningKey> keyFileKey() {
    return sign::SigningKey::fromKeyFile(SigningWorld::get().path(QStringLiteral("signer.p12")),
                                         SigningWorld::kPassword);
}

class BundleTest : public ::testing::Test {
protected:
    QString write(const nlohmann::json& tender) { return tenders.write(tender); }

    fixture::TenderFolder tenders;
    QTemporaryDir place;
    ScriptedDialogs dialogs;
};

TEST_F(BundleTest, TheFolderHoldsWhatTheSeparateCommandsWriteSignedAndListed) {
    const QString file = write(threeLots());
    const ProgramRun run = brxOffer(
        {QStringLiteral("bundle"), file, QStringLiteral("-o"), place.path(),
         QStringLiteral("--p12"), SigningWorld::get().path(QStringLiteral("signer.p12")),
         QStringLiteral("--pin-file"), SigningWorld::get().secretFile(SigningWorld::kPassword)},
        tenders.path());
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QString folder = QDir(place.path()).filePath(folderName());
    EXPECT_EQ(run.out.trimmed(), folder);
    EXPECT_EQ(entries(place.path()), QStringList{folderName()});

    QStringList signedFiles;
    for (const QString& lot : kLotsTakenPartIn)
        signedFiles << lotFiles(lot);
    QStringList expected{submission::contentsFileName()};
    for (const QString& name : signedFiles)
        expected << name << name + QStringLiteral(".p7s");
    expected.sort();
    EXPECT_EQ(entries(folder), expected);

    // The same files, one command each.
    QTemporaryDir separate;
    for (const QString& lot : kLotsTakenPartIn) {
        const QStringList names = lotFiles(lot);
        const QStringList types{QStringLiteral("price"), QStringLiteral("technical")};
        for (int i = 0; i < 4; ++i) {
            const QString one = separate.filePath(names[i]);
            const ProgramRun command =
                brxOffer({i < 2 ? QStringLiteral("xml") : QStringLiteral("pdf"), file, lot,
                          QStringLiteral("--type"), types[i % 2], QStringLiteral("-o"), one},
                         tenders.path());
            ASSERT_EQ(command.status, 0) << command.err.toStdString();
            const QString bundled = QDir(folder).filePath(names[i]);
            if (i < 2) {
                EXPECT_EQ(bytesOf(bundled), bytesOf(one)) << names[i].toStdString();
                continue;
            }
            const int pages = printing::pdfPageCount(one);
            ASSERT_GT(pages, 0);
            EXPECT_EQ(printing::pdfPageCount(bundled), pages) << names[i].toStdString();
            for (int page = 1; page <= pages; ++page)
                EXPECT_EQ(printing::pdfText(bundled, page), printing::pdfText(one, page))
                    << names[i].toStdString() << " page " << page;
        }
    }
    expectEverySignatureVerifies(folder, signedFiles);

    // Every file but the contents is listed with its size and its hash, in the folder's order.
    const QString contents =
        QString::fromUtf8(bytesOf(QDir(folder).filePath(submission::contentsFileName())));
    QStringList listedFiles;
    static const QRegularExpression fileLine(
        QStringLiteral("^  (\\S.*\\S)  (\\d+)  ([0-9a-f]{64})\\r?$"),
        QRegularExpression::MultilineOption);
    for (auto match = fileLine.globalMatch(contents); match.hasNext();) {
        const QRegularExpressionMatch line = match.next();
        const QString path = QDir(folder).filePath(line.captured(1));
        const QByteArray bytes = bytesOf(path);
        listedFiles << line.captured(1);
        EXPECT_EQ(line.captured(2).toLongLong(), bytes.size()) << path.toStdString();
        EXPECT_EQ(line.captured(3).toLatin1(),
                  QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())
            << path.toStdString();
    }
    QStringList everyFile = entries(folder);
    everyFile.removeOne(submission::contentsFileName());
    listedFiles.sort();
    EXPECT_EQ(listedFiles, everyFile);
    EXPECT_TRUE(contents.contains(QStringLiteral("Фирма: ЕТ Иван")));
    EXPECT_TRUE(contents.contains(QStringLiteral("№3 Аналгетици: позиции 2, оферирани 2")));
    EXPECT_TRUE(contents.contains(QStringLiteral("№7 Антипиретици: позиции 2, оферирани 2")));
    EXPECT_FALSE(contents.contains(QStringLiteral("№5")));
    EXPECT_TRUE(contents.contains(QStringLiteral("Подписал: ")));
    EXPECT_FALSE(contents.contains(QStringLiteral("Подписал: без подпис")));
}

TEST_F(BundleTest, ThePinOfATokenIsAskedOnceForEveryFile) {
    const QString file = write(threeLots());
    const std::vector<sign::TokenCertificate> found =
        sign::tokenCertificates(SigningWorld::tokenUrl(QStringLiteral("signer")));
    ASSERT_EQ(found.size(), 1u);
    int asked = 0;
    const submission::KeyOpener openKey = [&] {
        return sign::SigningKey::onToken(found.front(), [&](const QString&) {
            ++asked;
            return std::optional<QByteArray>(SigningWorld::kPin);
        });
    };
    std::vector<int> steps;
    int total = 0;
    const submission::Bundle bundle = submission::makeBundle(
        file, place.path(), dialogs, openKey, [&](int done, int all, const QString&) {
            steps.push_back(done);
            total = all;
            return true;
        });
    EXPECT_EQ(asked, 1);
    QStringList signedFiles;
    for (const QString& lot : kLotsTakenPartIn)
        signedFiles << lotFiles(lot);
    expectEverySignatureVerifies(bundle.folder, signedFiles);
    EXPECT_EQ(bundle.signer, found.front().certificate.subject);
    // The progress goes step by step to its end.
    ASSERT_FALSE(steps.empty());
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(steps[i], int(i));
    EXPECT_EQ(steps.back(), total);
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(BundleTest, AnUnpricedPositionStopsEverythingBeforeAFileExists) {
    const QString file = write(threeLots(0));
    int keysOpened = 0;
    try {
        submission::makeBundle(
            file, place.path(), dialogs,
            [&] {
                ++keysOpened;
                return keyFileKey();
            },
            [](int, int, const QString&) { return true; });
        ADD_FAILURE() << "the bundle was made";
    } catch (const submission::CheckRefused& refused) {
        const auto lot7 = std::find_if(refused.problems().begin(), refused.problems().end(),
                                       [](const offercheck::Problem& problem) {
                                           return problem.lotCode == QLatin1String("7") &&
                                                  problem.positionCode == QLatin1String("2");
                                       });
        EXPECT_NE(lot7, refused.problems().end());
    }
    EXPECT_EQ(keysOpened, 0); // no PIN asked for an offer that cannot go
    EXPECT_TRUE(entries(place.path()).isEmpty());

    // brx-offer lists the problems as check does and writes nothing either.
    const ProgramRun run = brxOffer({QStringLiteral("bundle"), file, QStringLiteral("-o"),
                                     place.path(), QStringLiteral("--unsigned")},
                                    tenders.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("7\t2\t"))) << run.err.toStdString();
    EXPECT_TRUE(entries(place.path()).isEmpty());
}

// Whatever stops the bundle part-way leaves nothing behind: an injected failure, a Cancel at any
// step (the last, just before the folder would be renamed into place, among them), a certificate
// that cannot sign, a No to the check's warnings, a folder already there (which is left as it
// was).
TEST_F(BundleTest, AStopAtAnyPointLeavesNoFolder) {
    enum class Stop { Failure, Cancel };
    struct Case {
        const char* name;
        Stop stop;
        int atStep; // -1: the last
    };
    const Case cases[] = {
        {"failure writing the first file", Stop::Failure, 0},
        {"failure signing in the second lot", Stop::Failure, 22},
        {"cancel at the second file", Stop::Cancel, 1},
        {"cancel with the first lot's printed offers being painted", Stop::Cancel, 8},
        {"cancel while signing", Stop::Cancel, 13},
        {"cancel at the very end", Stop::Cancel, -1},
    };
    const QString file = write(threeLots());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(submission::makeBundle(file, place.path(), dialogs, &keyFileKey,
                                            [&](int done, int total, const QString&) {
                                                if (done != (c.atStep < 0 ? total : c.atStep))
                                                    return true;
                                                if (c.stop == Stop::Failure)
                                                    throw data::Error(QStringLiteral("injected"));
                                                return false;
                                            }),
                     data::Error);
        EXPECT_TRUE(entries(place.path()).isEmpty())
            << entries(place.path()).join(u' ').toStdString();
    }

    const auto always = [](int, int, const QString&) { return true; };
    // A certificate that signing refuses is refused before anything is written.
    EXPECT_THROW(submission::makeBundle(
                     file, place.path(), dialogs,
                     [] {
                         return sign::SigningKey::fromKeyFile(
                             SigningWorld::get().path(QStringLiteral("expired.p12")),
                             SigningWorld::kPassword);
                     },
                     always),
                 data::Error);
    EXPECT_TRUE(entries(place.path()).isEmpty());

    // The check's warnings, declined and then accepted.
    const QString warned = tenders.write(threeLots(3.0, 1.0), {}, QStringLiteral("warned.mdb"));
    dialogs.confirmAnswers = {false};
    EXPECT_THROW(submission::makeBundle(warned, place.path(), dialogs, {}, always),
                 submission::Stopped);
    EXPECT_TRUE(entries(place.path()).isEmpty());
    dialogs.confirmAnswers = {true};
    const submission::Bundle made =
        submission::makeBundle(warned, place.path(), dialogs, {}, always);
    EXPECT_EQ(entries(place.path()), QStringList{folderName()});

    // The folder is there now: a second bundle writes nothing into it.
    const QStringList before = entries(made.folder);
    dialogs.confirmAnswers = {true};
    EXPECT_THROW(submission::makeBundle(warned, place.path(), dialogs, {}, always), data::Error);
    EXPECT_EQ(entries(made.folder), before);
    EXPECT_EQ(entries(place.path()), QStringList{folderName()});
}

// brx-offer stopped by a signal part-way (Ctrl+C, a shutdown) removes what it had made.
TEST_F(BundleTest, BrxOfferStoppedBySignalLeavesNoFolder) {
    nlohmann::json big = tender::everyPositionOffered(tender::generateTender(4, 6000));
    big["SPECS"][0].update({{"KP1_NUMBER", 30},
                            {"KP2_NUMBER", 30},
                            {"KP3_NUMBER", 30},
                            {"KP4_NUMBER", 30},
                            {"KP1_TEXT", "да"},
                            {"KP2_TEXT", "да"},
                            {"KP3_TEXT", "да"},
                            {"KP4_TEXT", "да"}});
    const QString file = write(big);
    QProcess bundle;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("bg_BG.UTF-8"));
    bundle.setProcessEnvironment(environment);
    bundle.start(QStringLiteral(BRX_OFFER_PROGRAM),
                 {QStringLiteral("bundle"), file, QStringLiteral("-o"), place.path(),
                  QStringLiteral("--unsigned")});
    // Stopped once the first file stands in the folder being built.
    QElapsedTimer waited;
    waited.start();
    const auto started = [&] {
        const QStringList building = entries(place.path());
        return !building.isEmpty() &&
               !QDir(place.filePath(building.front())).entryList(QDir::Files).isEmpty();
    };
    ASSERT_TRUE(bundle.waitForStarted());
    while (!started() && !bundle.waitForFinished(2) && waited.elapsed() < 60000) {
    }
    ASSERT_EQ(bundle.state(), QProcess::Running) << "the bundle ended before it could be stopped";
    bundle.terminate();
    ASSERT_TRUE(bundle.waitForFinished(60000));
    EXPECT_EQ(bundle.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(bundle.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(bundle.readAllStandardError())
                    .contains(QStringLiteral("Подготовката е прекъсната")));
    EXPECT_TRUE(entries(place.path()).isEmpty()) << entries(place.path()).join(u' ').toStdString();
}

// The read-back finds a value the file carries otherwise than the tender file holds it.
TEST_F(BundleTest, TheReadBackFindsEveryDifferenceFromTheTenderFile) {
    const QString file = write(threeLots());
    const QString offer = QDir(place.path()).filePath(QStringLiteral("offer.xml"));
    const ProgramRun run =
        brxOffer({QStringLiteral("xml"), file, QStringLiteral("3"), QStringLiteral("--type"),
                  QStringLiteral("price"), QStringLiteral("-o"), offer},
                 tenders.path());
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QByteArray written = bytesOf(offer);
    const QVariant lot(300);
    // brx-offer ran under Bulgarian settings: the file's numbers have a decimal comma.
    const QLocale bulgarian(QLocale::Bulgarian, QLocale::Bulgaria);
    const auto difference = [&] {
        return submission::offerFileDifference(offer, file, lot, PriceOffer, bulgarian);
    };
    EXPECT_EQ(difference(), QString());

    const QByteArray comma = bulgarian.decimalPoint().toUtf8();
    struct Change {
        QByteArray from;
        QByteArray to;
        const char* found;
    };
    const Change changes[] = {
        {"<PP1_NUMBER>12" + comma + "5<", "<PP1_NUMBER>12" + comma + "6<", "PP1_NUMBER"},
        {"ЕТ Иван", "ЕТ Петър", "IME_NA_FIRMATA"},
        {"<TIP_EXPORT>2<", "<TIP_EXPORT>1<", "типът"},
        {"<CUSTOM_CODE>10<", "<CUSTOM_CODE>11<", "CUSTOM_CODE"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.found);
        QByteArray altered = written;
        ASSERT_TRUE(altered.contains(change.from));
        altered.replace(change.from, change.to);
        QFile out(offer);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(altered);
        out.close();
        EXPECT_TRUE(difference().contains(QString::fromUtf8(change.found)));
    }
    // A position left out.
    QByteArray shorter = written;
    const qsizetype first = shorter.indexOf("<POZICII>");
    shorter.remove(first, shorter.indexOf("</POZICII>") + 10 - first);
    QFile out(offer);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(shorter);
    out.close();
    EXPECT_FALSE(difference().isEmpty());
}

} // namespace
