// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "export/offer_export.h"
#include "print/dReports.h"
#include "print/report_source.h"

#include <QString>

#include <vector>

class Dialogs;
namespace data {
class Connection;
}

// The printed offers of a lot written to PDF files, without a preview: what brx-offer pdf writes
// and what the submission folder holds. The report datasets the templates name stand on the
// datasets of `sources` for as long as this object lives, so one of it serves every lot the
// sources are moved to.
class OfferPdf {
public:
    OfferPdf(data::Connection& connection, const OfferSources& sources, Dialogs& dialogs);

    // Checks the lot the sources stand on as printing does (throwing data::Error with the first
    // refusal) and lays out its printed offer of `offerType`: the pages report::writePdf writes.
    std::vector<report::PreparedPage> prepare(int offerType);
    // Prepares the printed offer and writes it to `path`, replacing a file there only once the
    // new one is complete. A signature beside an earlier file is moved aside with a warning
    // through the dialogs. Throws report::Error when the file cannot be written.
    void write(int offerType, const QString& path);

private:
    OfferSources sources_;
    Dialogs& dialogs_;
    DatasetReportSource dsReportSpecs_;
    DatasetReportSource dsReportData_;
    DatasetReportSource dsReportOP_;
    TdmReports reports_;
};
