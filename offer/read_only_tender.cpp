// SPDX-License-Identifier: Apache-2.0
#include "offer/read_only_tender.h"

#include "data/tender_datasets.h"
#include "offer/dataset_rules.h"

namespace offer {

ReadOnlyTender::ReadOnlyTender(const QString& file, const QStringList& positionFields)
    : qrySpecs(data::makeQrySpecs(connection)),
      qryObosobeniPozicii(data::makeQryObosobeniPozicii(connection)),
      qryData(data::makeQryData(connection, positionFields)) {
    connection.openReadOnly(file);
    // The positions show their numbers with the tender's decimals, as on screen.
    installDatasetRules(*qrySpecs, *qryObosobeniPozicii, *qryData);
    qrySpecs->open();
    qryObosobeniPozicii->open();
}

OfferSources ReadOnlyTender::sources() {
    return {*qrySpecs, *qryObosobeniPozicii, *qryData, [this] { return PoziciaIsFill(*qryData); }};
}

void ReadOnlyTender::openLotPositions() {
    qryData->close();
    qryData->setParameter(QStringLiteral("MASTER_CODE"),
                          qryObosobeniPozicii->fieldByName(QStringLiteral("PRODUCT_CODE")).value());
    qryData->open();
}

} // namespace offer
