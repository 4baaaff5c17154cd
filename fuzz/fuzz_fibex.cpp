// Reads the input as a FIBEX file and decodes fixed payloads under every message id it describes: no crash,
// no hang, no read past a payload.
#include "translation/nonverboseplugin.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

void silence(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize)
{
    static const bool s_bSilenced = (qInstallMessageHandler(silence), true);
    Q_UNUSED(s_bSilenced);
    static QTemporaryDir s_dir;
    const QString strFile = s_dir.filePath(QStringLiteral("input.xml"));
    {
        QFile file(strFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(pData), qint64(uSize));
    }
    NonverbosePlugin plugin;
    if (!plugin.loadConfig(strFile))
        return 0;
    static const QByteArray s_aPayloads[] = {
        QByteArray(),
        QByteArray(1, '\x05'),
        QByteArray("\x04\x00" "abc\0", 6),
        QByteArray("\xff\xff" "x", 3),
        QByteArray(64, '\x7f'),
    };
    QString strText;
    for (quint32 uId = 0; uId < 64; ++uId) {
        for (const QByteArray& baPayload : s_aPayloads) {
            for (bool bBigEndian : {false, true})
                plugin.decodePayload(uId, reinterpret_cast<const uchar*>(baPayload.constData()), baPayload.size(),
                                     bBigEndian, &strText);
        }
    }
    return 0;
}
