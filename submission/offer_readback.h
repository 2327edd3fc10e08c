// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

namespace submission {

// Reads the offer file `offerPath` back from disk and compares it value by value with what the
// tender file `tenderFile`, read again, holds: the tender block, the offer type `offerType`, and
// in order the positions of the lot whose PRODUCT_CODE is `lot` that go into an offer, each value
// the file carries against its column. Numbers are read with the decimal separator of
// `regional`. Empty when they agree; otherwise the first difference, in the bidder's words.
QString offerFileDifference(const QString& offerPath, const QString& tenderFile,
                            const QVariant& lot, int offerType,
                            const QLocale& regional = QLocale::system());

} // namespace submission
