// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "data/connection.h"
#include "data/dataset.h"
#include "export/offer_export.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace offer {

// A tender file opened for reading only, with the main window's datasets and their rules, the
// tender record and the lots open: how brx-offer and the submission read a tender. Given
// `positionFields`, the positions have only those fields.
class ReadOnlyTender {
public:
    explicit ReadOnlyTender(const QString& file, const QStringList& positionFields = {});

    // The export's and the printing's sources over these datasets.
    OfferSources sources();
    // Opens the positions of the lot the lots stand on, as choosing it on the lots page does.
    void openLotPositions();

    data::Connection connection;
    std::unique_ptr<data::Dataset> qrySpecs;
    std::unique_ptr<data::Dataset> qryObosobeniPozicii;
    std::unique_ptr<data::Dataset> qryData;
};

} // namespace offer
