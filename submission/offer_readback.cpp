// SPDX-License-Identifier: Apache-2.0
#include "submission/offer_readback.h"

#include "data/connection.h"
#include "data/dataset.h"
#include "data/tender_datasets.h"
#include "export/BRX_XSD.h"
#include "export/offer_export.h"
#include "offer/dataset_rules.h"

#include <QFile>
#include <QXmlStreamReader>

#include <utility>
#include <vector>

namespace submission {

namespace {

using Values = std::vector<std::pair<QString, QString>>;

// What an offer file holds, as read: the tender block's values (those of KONKURS inside it
// among them) and each POZICII's, by element name.
struct ReadOffer {
    Values tender;
    std::vector<Values> positions;
};

// The values of the element the reader has just entered, each child by its name.
Values childValues(QXmlStreamReader& xml) {
    Values values;
    while (xml.readNextStartElement())
        values.emplace_back(xml.name().toString(), xml.readElementText());
    return values;
}

ReadOffer readOffer(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw data::Error(QStringLiteral("Файлът „%1“ не може да бъде прочетен отново: %2")
                              .arg(path, file.errorString()));
    ReadOffer offer;
    QXmlStreamReader xml(&file);
    if (xml.readNextStartElement() && xml.name() == QLatin1String("PREDL")) {
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("KONKURS")) {
                const Values block = childValues(xml);
                offer.tender.insert(offer.tender.end(), block.begin(), block.end());
            } else if (xml.name() == QLatin1String("POZICII")) {
                offer.positions.push_back(childValues(xml));
            } else {
                offer.tender.emplace_back(xml.name().toString(), xml.readElementText());
            }
        }
    }
    if (xml.hasError() || offer.tender.empty())
        throw data::Error(QStringLiteral("Файлът „%1“ не се чете като файл на оферта: %2")
                              .arg(path, xml.errorString()));
    return offer;
}

QString sameLineEnds(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Whether `text`, as the file carries it, is the value of `field`.
bool carries(const QString& text, const data::Field& field, const QLocale& regional) {
    switch (field.type()) {
    case data::FieldType::Double: {
        QString number = text;
        number.replace(regional.decimalPoint(), QStringLiteral("."));
        bool ok = false;
        const double value = number.toDouble(&ok);
        return ok && value == field.asFloat();
    }
    case data::FieldType::Integer:
    case data::FieldType::AutoIncrement: {
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        return ok && value == field.asInteger();
    }
    case data::FieldType::Boolean:
        return text == (field.asBoolean() ? QLatin1String("1") : QLatin1String("0"));
    case data::FieldType::Text:
    case data::FieldType::Memo:
        break;
    }
    const QString stored = field.asString();
    return sameLineEnds(text) ==
           sameLineEnds(isTendersOwnText(field.name()) ? withUnwritableAsSpaces(stored) : stored);
}

// The first value of `values` that `record` does not hold, or that names no column of it.
QString firstDifference(const Values& values, const data::Dataset& record,
                        const QLocale& regional) {
    for (const auto& [name, text] : values) {
        const data::Field* field = record.findField(name);
        if (field == nullptr || !carries(text, *field, regional))
            return QStringLiteral("%1 е „%2“").arg(name, text);
    }
    return {};
}

} // namespace

QString offerFileDifference(const QString& offerPath, const QString& tenderFile,
                            const QVariant& lot, int offerType, const QLocale& regional) {
    const ReadOffer offer = readOffer(offerPath);

    data::Connection connection;
    connection.openReadOnly(tenderFile);
    const std::unique_ptr<data::Dataset> specs = data::makeQrySpecs(connection);
    const std::unique_ptr<data::Dataset> positions =
        data::makeQryData(connection, exportedPositionFields());
    specs->open();
    positions->setParameter(QStringLiteral("MASTER_CODE"), lot);
    positions->open();

    Values tender;
    for (const auto& value : offer.tender) {
        if (value.first != QLatin1String("TIP_EXPORT"))
            tender.push_back(value);
        else if (value.second != QString::number(offerType))
            return QStringLiteral("типът на офертата е „%1“").arg(value.second);
    }
    if (const QString difference = firstDifference(tender, *specs, regional); !difference.isEmpty())
        return difference;

    std::size_t next = 0;
    for (positions->first(); !positions->eof(); positions->next()) {
        if (!offer::PoziciaIsFill(*positions))
            continue;
        const QString code = positions->fieldByName(QStringLiteral("CUSTOM_CODE")).asString();
        if (next == offer.positions.size())
            return QStringLiteral("липсва позиция №%1").arg(code);
        const Values& values = offer.positions[next++];
        if (values.empty() || values.front().first != QLatin1String("PRODUCT_CODE") ||
            !carries(values.front().second, positions->fieldByName(values.front().first), regional))
            return QStringLiteral("на мястото на позиция №%1 стои друга").arg(code);
        if (const QString difference = firstDifference(values, *positions, regional);
            !difference.isEmpty())
            return QStringLiteral("позиция №%1: %2").arg(code, difference);
    }
    if (next != offer.positions.size())
        return QStringLiteral("има %1 позиции повече").arg(offer.positions.size() - next);
    return {};
}

} // namespace submission
