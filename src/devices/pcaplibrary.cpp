// Finds the library under the names distributions install it as, and resolves all its entry points or none.
#include "devices/pcaplibrary.h"

#include <QDebug>
#include <QLibrary>
#include <QStringList>

namespace {

QLibrary& library()
{
    static QLibrary s_library;
    return s_library;
}

QString g_strLibPcapFileName;
bool g_bLibPcapLoaded = false;
PcapFunctions g_pcapFunctions;

template <typename Function>
bool resolve(QLibrary& lib, const char* pszSymbol, Function& fp)
{
    fp = reinterpret_cast<Function>(lib.resolve(pszSymbol));
    if (!fp)
        qWarning().noquote() << QStringLiteral("loadOptionalLibraries: symbol not found:") << QLatin1String(pszSymbol);
    return fp != nullptr;
}

// Every entry point is looked up, whatever the earlier results, so the log names each missing one.
bool resolveFunctions(QLibrary& lib, PcapFunctions& f)
{
    bool bAll = true;
    bAll &= resolve(lib, "pcap_findalldevs", f.fp_pcap_findalldevs);
    bAll &= resolve(lib, "pcap_freealldevs", f.fp_pcap_freealldevs);
    bAll &= resolve(lib, "pcap_lookupdev", f.fp_pcap_lookupdev);
    bAll &= resolve(lib, "pcap_open_live", f.fp_pcap_open_live);
    bAll &= resolve(lib, "pcap_lookupnet", f.fp_pcap_lookupnet);
    bAll &= resolve(lib, "pcap_compile", f.fp_pcap_compile);
    bAll &= resolve(lib, "pcap_setfilter", f.fp_pcap_setfilter);
    bAll &= resolve(lib, "pcap_loop", f.fp_pcap_loop);
    bAll &= resolve(lib, "pcap_dispatch", f.fp_pcap_dispatch);
    bAll &= resolve(lib, "pcap_breakloop", f.fp_pcap_breakloop);
    bAll &= resolve(lib, "pcap_close", f.fp_pcap_close);
    bAll &= resolve(lib, "pcap_sendpacket", f.fp_pcap_sendpacket);
    bAll &= resolve(lib, "pcap_inject", f.fp_pcap_inject);
    bAll &= resolve(lib, "pcap_setnonblock", f.fp_pcap_setnonblock);
    bAll &= resolve(lib, "pcap_geterr", f.fp_pcap_geterr);
    bAll &= resolve(lib, "pcap_freecode", f.fp_pcap_freecode);
    return bAll;
}

// The default name "pcap" is tried as the versioned library first, then under the file names distributions
// install: "libpcap.so.1" upstream, "libpcap.so.0.8" on Debian and Ubuntu (the only name there without the
// development package). Any other name is used as given.
bool loadLibrary(QLibrary& lib, const QString& strFileName)
{
    if (strFileName == QLatin1String("pcap")) {
        lib.setFileNameAndVersion(strFileName, 1);
        if (lib.load())
            return true;
        for (const QString& strCandidate : {QStringLiteral("libpcap.so.1"), QStringLiteral("libpcap.so.0.8")}) {
            lib.setFileName(strCandidate);
            if (lib.load())
                return true;
        }
        return false;
    }
    lib.setFileName(strFileName);
    return lib.load();
}

} // namespace

QString getLibPcapFileName()
{
    return g_strLibPcapFileName;
}

void setLibPcapFileName(const QString& strFileName)
{
    g_strLibPcapFileName = strFileName;
}

bool isLibPcapLoaded()
{
    return g_bLibPcapLoaded;
}

const PcapFunctions& pcapFunctions()
{
    return g_pcapFunctions;
}

void loadOptionalLibraries()
{
    if (g_bLibPcapLoaded)
        return;
    qDebug().noquote() << QStringLiteral("loadOptionalLibraries: try to load libpcap:") << g_strLibPcapFileName;
    QLibrary& lib = library();
    if (g_strLibPcapFileName.isEmpty() || !loadLibrary(lib, g_strLibPcapFileName)) {
        qDebug().noquote() << QStringLiteral("loadOptionalLibraries: failed to load") << g_strLibPcapFileName
                           << lib.errorString();
        return;
    }
    PcapFunctions functions;
    if (!resolveFunctions(lib, functions)) {
        // The library stays loaded but capture stays unavailable: half a set of entry points is never used.
        qDebug().noquote() << QStringLiteral("loadOptionalLibraries: error: libpcap symbols not loaded");
        return;
    }
    g_pcapFunctions = functions;
    g_bLibPcapLoaded = true;
    qDebug().noquote() << QStringLiteral("loadOptionalLibraries: libpcap successfully loaded") << lib.fileName();
}
