// Reads a device type from its stored text, maps types without a driver of their own onto one, and registers
// the type for queued connections.
#include "devices/devicetype.h"

#include <QStringList>

device_t deviceTypeFromText(const QString& strText)
{
    // Index = the type's number; DT_RESERVED has no text and can therefore never be read from a file.
    static const QStringList lTexts = {
        QString(), QStringLiteral("RS232"), QStringLiteral("Can"), QStringLiteral("Audio"),
        QStringLiteral("File"), QStringLiteral("Process"), QStringLiteral("Pipe"), QStringLiteral("Socket"),
        QStringLiteral("RawSocket"), QStringLiteral("USB"), QString(), QStringLiteral("OptolyzerV2"),
        QStringLiteral("OptolyzerG2"), QStringLiteral("telmCanV1"), QStringLiteral("telmCanV2"),
        QStringLiteral("Varkett")};
    if (strText.isEmpty())
        return DT_INVALID;
    const qsizetype i = lTexts.indexOf(strText);
    return i < 0 ? DT_INVALID : device_t(i);
}

device_t driverDeviceType(device_t eType)
{
    switch (eType) {
    case DT_RESERVED:
    case DT_OPTOLYZER_V2:
    case DT_TELMCAN_V2:
        return DT_RS232;
    case DT_OPTOLYZER_G2:
        return DT_SOCKET;
    case DT_TELMCAN_V1:
    case DT_VARKETT:
        return DT_USB;
    default:
        return eType <= DT_VARKETT ? eType : DT_INVALID;
    }
}

void registerDeviceTypeMetaType()
{
    qRegisterMetaType<device_t>("device_t");
}
