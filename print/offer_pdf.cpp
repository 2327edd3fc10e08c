// SPDX-License-Identifier: Apache-2.0
#include "print/offer_pdf.h"

#include "data/error.h"
#include "data/output_file.h"
#include "ui/dialogs.h"

#include <QLocale>

OfferPdf::OfferPdf(data::Connection& connection, const OfferSources& sources, Dialogs& dialogs)
    : sources_(sources), dialogs_(dialogs),
      dsReportSpecs_(QStringLiteral("dsReportSpecs"), sources.qrySpecs),
      dsReportData_(QStringLiteral("dsReportData"), sources.qryData),
      dsReportOP_(QStringLiteral("dsReportOP"), sources.qryObosobeniPozicii),
      reports_(connection, sources.qryData, dialogs) {
    reports_.DataModuleCreate();
}

std::vector<report::PreparedPage> OfferPdf::prepare(int offerType) {
    checkOffer(sources_.qrySpecs, sources_.qryObosobeniPozicii);
    refuseUntypableValues(sources_, QLocale::system().decimalPoint(), OfferOutput::Print);
    std::vector<report::PreparedPage> pages;
    reports_.setOutput([&](report::Report& offer) { pages = offer.takePages(); });
    reports_.PrintOffer(offerType);
    return pages;
}

void OfferPdf::write(int offerType, const QString& path) {
    if (const QString moved = report::writePdf(prepare(offerType), path); !moved.isEmpty())
        dialogs_.warning(data::staleSignatureNotice(path, moved));
}
