#include "windowplacement.h"

#include "engine/numbertext.h"
#include "platform/profilefile.h"

#include <algorithm>
#include <utility>

namespace kalvor {

namespace {

const QString kSection = QStringLiteral("Kalvor");
constexpr double kLimit = 1.0e7; // twips

// The keys in the order they are read and written, with the fields they fill.
constexpr std::pair<const char*, double WindowPlacement::*> kKeys[] = {
    {"Left", &WindowPlacement::left},   {"Top", &WindowPlacement::top},         {"Height", &WindowPlacement::height},
    {"Width", &WindowPlacement::width}, {"SubLeft", &WindowPlacement::subLeft}, {"SubTop", &WindowPlacement::subTop},
};

} // namespace

WindowPlacement WindowPlacement::load(const platform::ProfileFile& file) {
    WindowPlacement placement;
    for (const auto& [key, field] : kKeys) {
        const QString text = file.readString(kSection, QLatin1String(key));
        // Beyond any screen's reach a value is kept at the edge, so that it stays a whole number.
        if (!text.isEmpty())
            placement.*field = std::clamp(leadingNumber(text.toStdString()), -kLimit, kLimit);
    }
    return placement;
}

bool WindowPlacement::save(const platform::ProfileFile& file) const {
    QList<std::pair<QString, QString>> values;
    for (const auto& [key, field] : kKeys)
        values.append({QLatin1String(key), QString::number(static_cast<long long>(this->*field))});
    return file.writeStrings(kSection, values);
}

} // namespace kalvor
