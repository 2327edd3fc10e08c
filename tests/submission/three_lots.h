// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <nlohmann/json.hpp>

#include <QString>

namespace submissiontest {

// The company of threeLots().
inline const QString kCompany = QStringLiteral("ЕТ Иван");

// A tender of three lots of the company "ЕТ Иван", tender number 417: 3 and 7 taken part in, 5
// not. `lastPrice` is the price of lot 7's second position (0 leaves it unpriced), `maxPrice` the
// authority's estimate of lot 7's first (0: none).
nlohmann::json threeLots(double lastPrice = 3.0, double maxPrice = 0);

} // namespace submissiontest
