// SPDX-License-Identifier: Apache-2.0
#include "submission/bundle.h"

#include "data/dataset.h"
#include "data/output_file.h"
#include "data/tender_datasets.h"
#include "export/dMain.h"
#include "export/offer_export.h"
#include "offer/dataset_rules.h"
#include "offer/read_only_tender.h"
#include "print/offer_pdf.h"
#include "sign/signing_key.h"
#include "sign/verification.h"
#include "submission/offer_readback.h"
#include "submission/pdf_painters.h"
#include "ui/dialogs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace submission {

namespace {

// The export's and the printing's questions answered for one file of the bundle: its type and
// its path. Their warnings go to the bidder; an error is kept, to stop the bundle with it.
class FileAnswers : public Dialogs {
public:
    FileAnswers(Dialogs& bidder, int offerType, QString path)
        : bidder_(bidder), offerType_(offerType), path_(std::move(path)) {}

    const QString& failure() const { return failure_; }

    bool confirm(const QString& text) override { return bidder_.confirm(text); }
    bool confirmWithDetails(const QString& text, const QString& details) override {
        return bidder_.confirmWithDetails(text, details);
    }
    std::optional<bool> confirmWithChoice(const QString& text, const QString& details,
                                          const QString& choice) override {
        return bidder_.confirmWithChoice(text, details, choice);
    }
    void warning(const QString& text) override { bidder_.warning(text); }
    void error(const QString& text) override { failure_ = text; }
    void warningWithDetails(const QString& text, const QString& details) override {
        bidder_.warningWithDetails(text, details);
    }
    void errorWithDetails(const QString& text, const QString& details) override {
        failure_ = text + QLatin1Char('\n') + details;
    }
    int chooseOfferType(const QString&) override { return offerType_; }
    QString saveFileName(const QString&, const QString&) override { return path_; }
    QString openFileName(const QString&, const QString&) override { return {}; }
    void showPreview(QDialog& preview) override { bidder_.showPreview(preview); }
    std::optional<QByteArray> askPin(const QString& prompt) override {
        return bidder_.askPin(prompt);
    }

private:
    Dialogs& bidder_;
    int offerType_;
    QString path_;
    QString failure_;
};

const QString kStoppedHere = QStringLiteral(" Папката за подаване не е създадена.");

QString specsText(const offer::ReadOnlyTender& tender, const char* column) {
    return tender.qrySpecs->fieldByName(QLatin1String(column)).asString();
}

// The lots taken part in, in lot order, each with its PRODUCT_CODE.
std::vector<std::pair<BundleLot, QVariant>> lotsTakenPartIn(data::Dataset& all) {
    std::vector<std::pair<BundleLot, QVariant>> lots;
    for (all.first(); !all.eof(); all.next()) {
        if (!data::takesPart(all))
            continue;
        BundleLot lot;
        lot.code = all.fieldByName(QStringLiteral("CUSTOM_CODE")).asString();
        lot.name = all.fieldByName(QStringLiteral("IME")).asString();
        lot.positions = all.fieldByName(QStringLiteral("_OBSHT_BROI_POZICII")).asInteger();
        lot.offered = all.fieldByName(QStringLiteral("_OFERIRANI_POZICII")).asInteger();
        lot.total = offer::lotTotal(all, QLocale::system());
        lot.status = all.fieldByName(QStringLiteral("_STATUS")).asString();
        lots.emplace_back(lot, all.fieldByName(QStringLiteral("PRODUCT_CODE")).value());
    }
    return lots;
}

// Stops at the bidder's or the check's first refusal: errors throw, warnings ask.
void passCheck(offer::ReadOnlyTender& tender, Dialogs& dialogs) {
    std::vector<offercheck::Problem> problems =
        offercheck::offerProblems(*tender.qrySpecs, tender.connection, &offer::PoziciaIsFill);
    const bool refused = std::any_of(problems.begin(), problems.end(),
                                     [](const offercheck::Problem& p) { return !p.warning; });
    if (refused)
        throw CheckRefused(std::move(problems));
    if (problems.empty())
        return;
    QStringList lines;
    for (const offercheck::Problem& problem : problems)
        lines << QStringList{QStringLiteral("ОП %1").arg(problem.lotCode), problem.positionCode,
                             problem.field(), problem.message}
                     .join(QStringLiteral("  "));
    if (!dialogs.confirmWithDetails(
            QStringLiteral("Проверката на офертата намери предупреждения. Да продължи ли "
                           "подготовката за подаване?"),
            lines.join(QLatin1Char('\n'))))
        throw Stopped();
}

// Renames the finished folder `from` to `to`, never over anything already there.
void renameIntoPlace(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) !=
        0)
        throw data::OutputError(to, data::systemReason(errno));
    data::syncFolder(QFileInfo(to).absolutePath());
}

BundleFile listed(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw data::OutputError(path, file.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return {QFileInfo(path).fileName(), file.size(), hash.result().toHex()};
}

} // namespace

CheckRefused::CheckRefused(std::vector<offercheck::Problem> problems)
    : data::Error(QStringLiteral("Проверката на офертата намери грешки: поправете ги и опитайте "
                                 "отново.") +
                  kStoppedHere),
      problems_(std::move(problems)) {}

Stopped::Stopped() : data::Error(QStringLiteral("Подготовката е прекъсната.") + kStoppedHere) {}

QString contentsFileName() {
    return QStringLiteral("Съдържание.txt");
}

QString bundleFolderName(const QString& tenderNumber, const QString& companyName) {
    return asOneFileName(
        QStringLiteral("Podavane_%1_%2").arg(tenderNumber, TdmMain::StrBGToEn(companyName)));
}

QString Bundle::contents() const {
    QStringList lines{
        QStringLiteral("Търг: %1").arg(tender),
        QStringLiteral("Фирма: %1").arg(company),
        QStringLiteral("Подписал: %1")
            .arg(signer.isEmpty() ? QStringLiteral("без подпис") : signer),
        // The moment with its offset from UTC, so that it reads the same anywhere.
        QStringLiteral("Създадено: %1")
            .arg(made.toOffsetFromUtc(made.offsetFromUtc()).toString(Qt::ISODate)),
        QString(),
        QStringLiteral("Обособени позиции:"),
    };
    for (const BundleLot& lot : lots)
        lines << QStringLiteral("  №%1 %2: позиции %3, оферирани %4, обща стойност %5, статус: %6")
                     .arg(lot.code, lot.name)
                     .arg(lot.positions)
                     .arg(lot.offered)
                     .arg(lot.total, lot.status);
    lines << QString() << QStringLiteral("Файлове (размер в байтове, SHA-256):");
    for (const BundleFile& file : files)
        lines << QStringLiteral("  %1  %2  %3")
                     .arg(file.name)
                     .arg(file.size)
                     .arg(QString::fromLatin1(file.sha256));
    return lines.join(QLatin1Char('\n'));
}

Bundle makeBundle(const QString& tenderFile, const QString& parentFolder, Dialogs& dialogs,
                  const KeyOpener& openKey, const Progress& progress) {
    offer::ReadOnlyTender tender(tenderFile);
    passCheck(tender, dialogs);

    const std::vector<std::pair<BundleLot, QVariant>> lots =
        lotsTakenPartIn(*tender.qryObosobeniPozicii);
    if (lots.empty())
        throw data::Error(
            QStringLiteral("Не участвате в нито една обособена позиция: няма какво да се подаде.") +
            kStoppedHere);

    Bundle bundle;
    bundle.tender = specsText(tender, "IME_NA_KONKURSA");
    bundle.company = specsText(tender, "IME_NA_FIRMATA");
    const QString target =
        QDir(parentFolder)
            .absoluteFilePath(bundleFolderName(specsText(tender, "KONKURS"), bundle.company));
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        throw data::Error(
            QStringLiteral("Папката „%1“ вече съществува; в нея нищо не се записва.").arg(target) +
            kStoppedHere);

    const std::unique_ptr<sign::SigningKey> key = openKey ? openKey() : nullptr;
    if (key) {
        if (const QString refusal =
                sign::signingRefusal(key->certificate(), QDateTime::currentDateTimeUtc());
            !refusal.isEmpty())
            throw data::Error(refusal + kStoppedHere);
        bundle.signer = key->certificate().subject;
    }

    QTemporaryDir building(target + QStringLiteral(".part-XXXXXX"));
    if (!building.isValid())
        throw data::OutputError(target, building.errorString());
    // A temporary folder is the owner's alone; the submission is a folder like any other.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(building.path()).constData(), 0777 & ~mask);
    const QDir folder(building.path());

    // Per lot: four files written and two read back; then each of the four signed and its
    // signature verified.
    const int perLot = key ? 14 : 6;
    const int total = int(lots.size()) * perLot + 1;
    int done = 0;
    const auto step = [&](const QString& what) {
        if (!progress(done++, total, what))
            throw Stopped();
    };

    // Every file in the order it is listed; a printed offer with the end of its painting.
    struct Written {
        QString name;
        std::future<void> painted;
    };
    std::vector<Written> written;
    // Declared after the folder being built, so that the painters have stopped before it is
    // removed. Laying the pages out, which reads the tender, is about a quarter of the work of a
    // printed offer: beyond three painters the layout is what they would wait for.
    PdfPainters painters(std::clamp(QThread::idealThreadCount(), 1, 3));
    const OfferSources sources = tender.sources();
    OfferPdf printed(tender.connection, sources, dialogs);
    for (const auto& [lot, productCode] : lots) {
        tender.qryObosobeniPozicii->locate(QStringLiteral("PRODUCT_CODE"), productCode);
        tender.openLotPositions();
        bundle.lots.push_back(lot);
        std::vector<std::pair<QString, int>> offerFiles;
        for (const int offerType : {PriceOffer, TechnicalOffer}) {
            const QString name = OfferExport::proposedFileName(offerType, bundle.company, lot.code);
            step(QStringLiteral("Записване на %1").arg(name));
            FileAnswers answers(dialogs, offerType, folder.filePath(name));
            if (OfferExport(answers).ExportXML(sources).isEmpty())
                throw data::Error(answers.failure() + kStoppedHere);
            written.push_back({name, {}});
            offerFiles.emplace_back(name, offerType);
        }
        for (const int offerType : {PriceOffer, TechnicalOffer}) {
            const QString name =
                OfferExport::proposedPrintName(offerType, bundle.company, lot.code);
            step(QStringLiteral("Записване на %1").arg(name));
            written.push_back(
                {name, painters.paint(printed.prepare(offerType), folder.filePath(name))});
        }
        for (const auto& [name, offerType] : offerFiles) {
            step(QStringLiteral("Сверяване на %1 с файла на търга").arg(name));
            const QString difference =
                offerFileDifference(folder.filePath(name), tenderFile, productCode, offerType);
            if (!difference.isEmpty())
                throw data::Error(
                    QStringLiteral("Записаният файл „%1“ не съвпада с файла на търга: %2.")
                        .arg(name, difference) +
                    kStoppedHere);
        }
    }

    for (Written& file : written) {
        if (file.painted.valid())
            file.painted.get();
        const QString path = folder.filePath(file.name);
        bundle.files.push_back(listed(path));
        if (!key)
            continue;
        step(QStringLiteral("Подписване на %1").arg(file.name));
        const QString signature = sign::signFile(*key, path);
        step(QStringLiteral("Проверка на подписа на %1").arg(file.name));
        const sign::Verification verification = sign::verifyFile(path, signature);
        if (!verification.contentIntact || !verification.certificateBound ||
            !verification.signerProblem.isEmpty())
            throw data::Error(QStringLiteral("Подписът на „%1“ не се потвърждава:\n%2")
                                  .arg(file.name, verification.text()) +
                              kStoppedHere);
        bundle.files.push_back(listed(signature));
    }

    step(QStringLiteral("Записване на %1").arg(contentsFileName()));
    bundle.made = QDateTime::currentDateTime();
    const QByteArray contents = offerFileBytes(bundle.contents());
    data::writeOutputFile(folder.filePath(contentsFileName()),
                          [&](QFile& file) { return file.write(contents) == contents.size(); });
    if (!progress(done, total, QString()))
        throw Stopped();

    renameIntoPlace(building.path(), target);
    building.setAutoRemove(false);
    bundle.folder = target;
    return bundle;
}

} // namespace submission
