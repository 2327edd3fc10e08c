// SPDX-License-Identifier: Apache-2.0
#include "three_lots.h"

#include "offer_tender.h"

namespace submissiontest {

nlohmann::json threeLots(double lastPrice, double maxPrice) {
    nlohmann::json tender = exporttest::offerTender();
    tender["SPECS"][0]["PP1_RAZRYAD"] = 2;
    tender["SPECS"][0]["PP4_RAZRYAD"] = 2;
    nlohmann::json first = {{"PRODUCT_CODE", 701}, {"MASTER_CODE", 700},    {"CUSTOM_CODE", "1"},
                            {"PP1_NUMBER", 2.75},  {"PP2_TEXT", "Аспирин"}, {"PP4_NUMBER", 1.0}};
    if (maxPrice > 0)
        first["MAX_CENA"] = maxPrice;
    nlohmann::json second = {{"PRODUCT_CODE", 702}, {"MASTER_CODE", 700}, {"CUSTOM_CODE", "2"}};
    if (lastPrice > 0)
        second["PP1_NUMBER"] = lastPrice;
    tender["PREDLOGENIA"] = {
        {{"PRODUCT_CODE", 300}, {"CUSTOM_CODE", "3"}, {"IME", "Аналгетици"}, {"PP2_TEXT", "Да"}},
        {{"PRODUCT_CODE", 301},
         {"MASTER_CODE", 300},
         {"CUSTOM_CODE", "10"},
         {"PP1_NUMBER", 1234567.0},
         {"PP2_TEXT", "Ибупрофен <200 мг>"},
         {"PP4_NUMBER", 0.1}},
        {{"PRODUCT_CODE", 302},
         {"MASTER_CODE", 300},
         {"CUSTOM_CODE", "1"},
         {"PP1_NUMBER", 12.5},
         {"PP2_TEXT", "Парацетамол 500 мг & \"Бебе\""},
         {"PP3_NUMBER", 3.0},
         {"PP4_NUMBER", 20.0}},
        {{"PRODUCT_CODE", 500}, {"CUSTOM_CODE", "5"}, {"IME", "Без участие"}},
        {{"PRODUCT_CODE", 501}, {"MASTER_CODE", 500}, {"CUSTOM_CODE", "1"}, {"PP1_NUMBER", 4.0}},
        {{"PRODUCT_CODE", 700}, {"CUSTOM_CODE", "7"}, {"IME", "Антипиретици"}, {"PP2_TEXT", "Да"}},
        first,
        second,
    };
    return tender;
}

} // namespace submissiontest
