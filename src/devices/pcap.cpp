// Opens a capture with its filter, reads and injects frames, and lists the library's capture devices.
#include "devices/pcap.h"

#include "devices/pcaplibrary.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>

namespace {

// One process-wide list, filled by loadDevices and copied out by getDevices; as a function-local
// static it is created on first use.
QStringList& deviceList()
{
    static QStringList s_lDevices;
    return s_lDevices;
}

QString errorText(const char* pszError)
{
    return QString::fromLocal8Bit(pszError);
}

QString handleErrorText(pcap_t* pHandle)
{
    // pcap_geterr returns the text of the last error on this handle, so it is read straight after
    // the call that failed.
    return errorText(pcapFunctions().fp_pcap_geterr(pHandle));
}

} // namespace

Pcap::Pcap(const QString& strDevice)
    : m_strDevice(strDevice)
{
}

Pcap::~Pcap()
{
    releaseHandle();
}

bool Pcap::isOpen() const
{
    return m_pHandle != nullptr;
}

// Logs strLog, keeps strError for the caller, closes any half-opened handle and returns false, so
// each failure in open ends in a single return.
bool Pcap::failOpen(const QString& strLog, const QString& strError)
{
    qDebug().noquote() << strLog;
    m_strError = strError;
    releaseHandle();
    return false;
}

bool Pcap::open(const QString& strDevice, const QString& strFilter, int iTimeoutMs)
{
    m_strError.clear();
    if (!isLibPcapLoaded())
        return failOpen(QStringLiteral("Pcap::open: libpcap is not loaded"), QStringLiteral("libpcap is not loaded"));
    // A second open replaces the capture rather than leaking the first one.
    releaseHandle();
    m_bReadFailing = false;
    m_strDevice = strDevice;
    const PcapFunctions& f = pcapFunctions();
    const QByteArray baDevice = strDevice.toLatin1();
    char szError[PCAP_ERRBUF_SIZE] = {};

    bpf_u_int32 uNetwork = 0;
    bpf_u_int32 uNetmask = PCAP_NETMASK_UNKNOWN;
    if (f.fp_pcap_lookupnet(baDevice.constData(), &uNetwork, &uNetmask, szError) != 0) {
        // An interface without IPv4 is captured all the same; only filters that need the netmask then fail.
        qDebug().noquote() << QStringLiteral("Pcap::open: pcap_lookupnet failed") << errorText(szError);
        uNetmask = PCAP_NETMASK_UNKNOWN;
        // Cleared so that a later error text does not carry over from this one.
        szError[0] = '\0';
    }

    // Opens in promiscuous mode (the 1) with frames cut at kSnapLength bytes; iTimeoutMs is the
    // library's read timeout.
    m_pHandle = f.fp_pcap_open_live(baDevice.constData(), kSnapLength, 1, iTimeoutMs, szError);
    if (!m_pHandle) {
        const QString strText = errorText(szError);
        return failOpen(QStringLiteral("Pcap::open: pcap_open_live failed:\n%1").arg(strText),
                        strText + QStringLiteral("\nCapture needs the right CAP_NET_RAW (and CAP_NET_ADMIN for "
                                                 "promiscuous mode):\nsee \"Packet capture rights\" in the README."));
    }
    // In non-blocking mode read returns at once with 0 when no frame is waiting, instead of
    // waiting inside pcap_dispatch.
    if (f.fp_pcap_setnonblock(m_pHandle, 1, szError) != 0) {
        const QString strText = errorText(szError);
        return failOpen(QStringLiteral("Pcap::open: pcap_setnonblock failed:\n%1").arg(strText), strText);
    }
    if (strFilter.isEmpty())
        return true;

    bpf_program program = {};
    const QByteArray baFilter = strFilter.toLatin1();
    if (f.fp_pcap_compile(m_pHandle, &program, baFilter.constData(), 0, uNetmask) != 0) {
        const QString strText = handleErrorText(m_pHandle);
        return failOpen(QStringLiteral("Pcap::open: pcap_compile failed:\n%1").arg(strText), strText);
    }
    const int iResult = f.fp_pcap_setfilter(m_pHandle, &program);
    // The library keeps its own copy of an installed filter.
    f.fp_pcap_freecode(&program);
    if (iResult != 0) {
        const QString strText = handleErrorText(m_pHandle);
        return failOpen(QStringLiteral("Pcap::open: pcap_setfilter failed:\n%1").arg(strText), strText);
    }
    return true;
}

int Pcap::read(int iCount)
{
    if (!m_pHandle)
        return 0;
    // Lets a close that arrives while pcap_dispatch is running, for instance from code reached
    // through signalDataReceived, put off freeing the handle until the dispatch has returned.
    m_bInDispatch = true;
    // One arrival time is taken per dispatch and shared by every frame in that batch.
    m_tRead = QDateTime::currentDateTime();
    const int iResult = pcapFunctions().fp_pcap_dispatch(m_pHandle, iCount, &Pcap::packetHandler,
                                                         reinterpret_cast<u_char*>(this));
    m_bInDispatch = false;
    if (iResult == PCAP_ERROR && !m_bReadFailing)
        qWarning().noquote() << QStringLiteral("Pcap::read: error on pcap_dispatch:") << handleErrorText(m_pHandle);
    // A failure is warned about once; later failures stay silent until a read succeeds again.
    m_bReadFailing = iResult == PCAP_ERROR;
    // Finishes a close that was requested during the dispatch.
    if (m_bCloseRequested) {
        m_bCloseRequested = false;
        releaseHandle();
    }
    // Errors, and a loop stopped by pcap_breakloop, come back negative and are reported as 0
    // frames.
    return std::max(iResult, 0);
}

void Pcap::packetHandler(u_char* pUser, const struct pcap_pkthdr* pHeader, const u_char* pData)
{
    if (!pUser || !pHeader || !pData)
        return;
    auto* pPcap = reinterpret_cast<Pcap*>(pUser);
    // caplen is capped at kSnapLength, so the copy is never longer than the snapshot length open
    // asked for.
    const int iLength = int(std::min<bpf_u_int32>(pHeader->caplen, bpf_u_int32(kSnapLength)));
    if (!pPcap->m_tRead.isValid())
        pPcap->m_tRead = QDateTime::currentDateTime();
    Q_EMIT pPcap->signalDataReceived(Message(QString(), QString(), pPcap->m_tRead,
                                             QByteArray(reinterpret_cast<const char*>(pData), iLength), QString()));
}

qint64 Pcap::write(const char* pData, qint64 iLength)
{
    if (!m_pHandle) {
        qWarning().noquote() << QStringLiteral("Pcap::write: no capture open on %1").arg(m_strDevice);
        return -1;
    }
    // A negative length is sent as 0 bytes; the result is the number of bytes the library
    // injected.
    const int iResult = pcapFunctions().fp_pcap_inject(m_pHandle, pData, size_t(std::max<qint64>(iLength, 0)));
    if (iResult < 0) {
        // Never 0 here: the device's transmit queue would offer the same frame again and again.
        qWarning().noquote() << QStringLiteral("Pcap::write: error on pcap_inject:") << handleErrorText(m_pHandle);
        return -1;
    }
    return iResult;
}

void Pcap::close()
{
    qDebug().noquote() << QStringLiteral("Pcap::close: fp_pcap_breakloop");
    if (!m_pHandle)
        return;
    // pcap_breakloop makes a running pcap_dispatch return early; when no dispatch is running, it
    // only marks the handle.
    pcapFunctions().fp_pcap_breakloop(m_pHandle);
    if (m_bInDispatch) {
        m_bCloseRequested = true;
        return;
    }
    releaseHandle();
}

void Pcap::releaseHandle()
{
    if (!m_pHandle)
        return;
    pcapFunctions().fp_pcap_close(m_pHandle);
    // With the handle null, a later releaseHandle, close or read does nothing.
    m_pHandle = nullptr;
}

bool Pcap::loadDevices()
{
    if (!isLibPcapLoaded())
        return false;
    const PcapFunctions& f = pcapFunctions();
    char szError[PCAP_ERRBUF_SIZE] = {};
    pcap_if_t* pDevices = nullptr;
    // On failure the previous list is kept and true is still returned; false means only that
    // libpcap is not loaded.
    if (f.fp_pcap_findalldevs(&pDevices, szError) != 0) {
        qDebug().noquote() << QStringLiteral("Pcap::loadDevices: pcap_findalldevs failed:") << errorText(szError);
        if (pDevices)
            f.fp_pcap_freealldevs(pDevices);
        return true;
    }
    QStringList& lDevices = deviceList();
    lDevices.clear();
    for (const pcap_if_t* pDevice = pDevices; pDevice; pDevice = pDevice->next) {
        const QString strName = QString::fromLatin1(pDevice->name);
        qDebug().noquote() << QStringLiteral("Pcap::loadDevices: found:") << strName
                           << QString::fromLatin1(pDevice->description ? pDevice->description : "");
        lDevices.append(strName);
    }
    if (pDevices)
        f.fp_pcap_freealldevs(pDevices);
    return true;
}

QStringList Pcap::getDevices()
{
    return deviceList();
}
