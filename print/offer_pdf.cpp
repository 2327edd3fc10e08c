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

void OfferPdf::write(int offerType, const QString& path) {
    checkOffer(sources_.qrySpecs, sources_.qryObosobeniPozicii);
    refuseUntypableValues(sources_, QLocale::system().decimalPoint(), OfferOutput::Print);
    bool written = false;
    reports_.setOutput([&](const report::Report& offer) {
        if (const QString moved = offer.exportPdf(path); !moved.isEmpty())
            dialogs_.warning(data::staleSignatureNotice(path, moved));
        written = true;
    });
    reports_.PrintOffer(offerType);
    if (!written)
        throw data::Error(QStringLiteral("Печатната оферта не е записана в „%1“.").arg(path));
}
