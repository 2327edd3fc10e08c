// SPDX-License-Identifier: Apache-2.0
// The painters that write a submission's printed offers beside its other work: every offer
// written, a failure handed back to whoever waits for it, and a stop part-way leaving only
// whole files.

#include "report/error.h"
#include "report/model.h"
#include "submission/pdf_painters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const std::vector<report::PreparedPage> kBlankPage{
    {QSizeF(210 * report::kUnitsPerMm, 297 * report::kUnitsPerMm), {}}};

bool isWholePdf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    return bytes.startsWith("%PDF-") && bytes.trimmed().endsWith("%%EOF");
}

TEST(PdfPainters, WriteEveryOfferAndHandBackAFailure) {
    QTemporaryDir folder;
    submission::PdfPainters painters(2);
    std::vector<std::future<void>> written;
    for (int i = 0; i < 5; ++i)
        written.push_back(
            painters.paint(kBlankPage, folder.filePath(QStringLiteral("%1.pdf").arg(i))));
    std::future<void> failed = painters.paint({}, folder.filePath(QStringLiteral("empty.pdf")));
    for (std::future<void>& offer : written)
        offer.get();
    EXPECT_THROW(failed.get(), report::Error);
    const QStringList files = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(files, (QStringList{"0.pdf", "1.pdf", "2.pdf", "3.pdf", "4.pdf"}));
    for (const QString& name : files)
        EXPECT_TRUE(isWholePdf(folder.filePath(name))) << name.toStdString();
}

TEST(PdfPainters, DroppedPartWayTheyLeaveOnlyWholeFiles) {
    QTemporaryDir folder;
    {
        submission::PdfPainters painters(1);
        for (int i = 0; i < 4; ++i)
            painters.paint(kBlankPage, folder.filePath(QStringLiteral("%1.pdf").arg(i)));
    }
    // Whatever had begun is finished by the time the painters are gone; the rest never begins.
    const QStringList files = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : files)
        EXPECT_TRUE(isWholePdf(folder.filePath(name))) << name.toStdString();
}

} // namespace
