#pragma once

#include <QUuid>

#include <array>

namespace corvane::tacho::gatt {

// The tachograph's two channels: each has a data characteristic and a credit characteristic.
inline const QUuid liveService{QStringLiteral("fa213def-aef4-475c-bcea-0a8d69073efc")};
inline const QUuid liveData{QStringLiteral("e413960c-75ba-4ca9-8a67-99bc052a1b13")};
inline const QUuid liveCredits{QStringLiteral("e168d1a6-304f-42b4-ab96-4cd1d4efebd9")};
inline const QUuid downloadService{QStringLiteral("eef90782-55dd-4388-b80b-695aba7a69b5")};
inline const QUuid downloadData{QStringLiteral("29d3a479-1592-47df-80a4-afa742d369bb")};
inline const QUuid downloadCredits{QStringLiteral("db9c4128-bff3-41fe-a306-fb6f9a8aeb2d")};

struct Characteristic {
    QUuid characteristic;
    QUuid service;
};

// Characteristic -> service, in the order in which the link subscribes to them.
inline const std::array<Characteristic, 4> characteristics{{
    {liveData, liveService},
    {liveCredits, liveService},
    {downloadData, downloadService},
    {downloadCredits, downloadService},
}};

// The service of one of the four characteristics (a null id for any other).
inline QUuid serviceOf(const QUuid &characteristic)
{
    for (const auto &c : characteristics) {
        if (c.characteristic == characteristic)
            return c.service;
    }
    return {};
}

// Lower-case text of an id without braces, as logs show it.
inline QString idText(const QUuid &id) { return id.toString(QUuid::WithoutBraces); }

} // namespace corvane::tacho::gatt
