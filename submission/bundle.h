// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "data/error.h"
#include "export/offer_check.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class Dialogs;
namespace sign {
class SigningKey;
}

// The whole submission in one step: every offer file and printed offer of every lot taken part
// in, each signed, checked after writing and listed, in one new folder that appears complete or
// not at all.
namespace submission {

// The offer check found what stops the offer: nothing was written.
class CheckRefused : public data::Error {
public:
    explicit CheckRefused(std::vector<offercheck::Problem> problems);
    // Every problem the check found, the warnings among them, in the check's order.
    const std::vector<offercheck::Problem>& problems() const { return problems_; }

private:
    std::vector<offercheck::Problem> problems_;
};

// The bidder stopped the bundle (declined to go on past the warnings, cancelled the PIN or the
// progress): no folder was left.
class Stopped : public data::Error {
public:
    Stopped();
};

// How far the bundle has come: `done` of `total` steps, `step` saying what comes next. Returns
// false when the bidder cancels.
using Progress = std::function<bool(int done, int total, const QString& step)>;

// The key every file is signed with, chosen once the check has passed, so that no PIN is asked
// for an offer that cannot go: a key, or nullptr for a folder without signatures. It throws
// Stopped, or sign::Cancelled, when the bidder cancelled.
using KeyOpener = std::function<std::unique_ptr<sign::SigningKey>()>;

struct BundleFile {
    QString name;
    qint64 size = 0;
    QByteArray sha256; // in hexadecimal
};

struct BundleLot {
    QString code;
    QString name;
    qint64 positions = 0;
    qint64 offered = 0;
    QString total;  // as the lots page shows it
    QString status; // as the lots page shows it
};

struct Bundle {
    QString folder; // the finished folder
    QString tender;
    QString company;
    std::vector<BundleLot> lots;
    std::vector<BundleFile> files; // the contents file not among them
    QString signer;                // empty when unsigned
    QDateTime made;
    // What the contents file says, as it says it.
    QString contents() const;
};

// The name of the contents file in the folder.
QString contentsFileName();

// The name of the folder of the tender numbered `tenderNumber` and the company `companyName`:
// the number and the company's name spelt in Latin letters.
QString bundleFolderName(const QString& tenderNumber, const QString& companyName);

// Makes the submission of the tender file `tenderFile` (read, never written) in a new folder of
// bundleFolderName in `parentFolder`:
//  - the offer check over every lot taken part in; any error throws CheckRefused before anything
//    else, warnings are put to the bidder through `dialogs`, and a No stops;
//  - a folder of that name already there is refused before anything is written into it;
//  - for each lot taken part in, in lot order, the price and the technical offer files and the
//    printed price and technical offers, under the names the client proposes, through the
//    export's and the printing's own workflows;
//  - each offer file read back from disk and compared value by value with the tender file read
//    again; with a key from `openKey` (a certificate signing refuses is refused before anything is
//    written), every file signed with it and each signature verified;
//  - the contents file listing tender, company, lots, files, signer and time.
// Everything is made in a temporary folder beside its place and renamed into place once complete;
// any failure or a Cancel of `progress` removes it and passes on (Stopped for a Cancel).
Bundle makeBundle(const QString& tenderFile, const QString& parentFolder, Dialogs& dialogs,
                  const KeyOpener& openKey, const Progress& progress);

} // namespace submission
