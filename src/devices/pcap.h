// One live packet capture on an interface through the capture library, read without blocking, and the list
// of capture devices.
#pragma once

#include "app/message.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <pcap/pcap.h>

// One live capture on one interface through the run-time loaded capture library (pcaplibrary.h), plus the
// process-wide list of capture devices the configuration page offers. Without a loaded library every
// operation fails or returns without calling it.
//
// The capture is read without blocking: on Linux the library's read time-out does not run while no frame
// arrives, so a blocking read would hold the device thread for ever on a quiet interface. Only the thread that
// owns the object touches its handle.
class Pcap : public QObject
{
    Q_OBJECT

public:
    // Only the first this many bytes of a frame are captured.
    static constexpr int kSnapLength = 512;

    explicit Pcap(const QString& strDevice);
    ~Pcap() override;

    // Opens a live capture (promiscuous, kSnapLength) on strDevice with strFilter in the library's filter
    // language (empty: every frame). Device and filter go to the library as Latin-1. False with the reason in
    // m_strError; a failed open leaves no handle.
    bool open(const QString& strDevice, const QString& strFilter, int iTimeoutMs);
    // Hands at most iCount waiting frames to signalDataReceived and returns how many it handled; returns at
    // once when none is waiting. A failing capture (the interface vanished) is logged when it starts failing,
    // not at every read.
    int read(int iCount);
    // Injects the bytes as one frame. Returns the bytes sent, or -1 (logged) when the library refused the frame
    // or no capture is open.
    qint64 write(const char* pData, qint64 iLength);
    // Ends a running dispatch and releases the handle; harmless when nothing is open.
    void close();
    bool isOpen() const;

    // Refreshes the list of capture devices from the library; returns whether the library is loaded.
    static bool loadDevices();
    // The names found by the last successful loadDevices.
    static QStringList getDevices();

    // The library's callback for each frame; pUser is the Pcap object. Emits the captured bytes (at most
    // kSnapLength) stamped with the time of the read that handed them over (m_tRead).
    static void packetHandler(u_char* pUser, const struct pcap_pkthdr* pHeader, const u_char* pData);

    QString m_strError;

Q_SIGNALS:
    void signalDataReceived(const Message& mMsg);

private:
    bool failOpen(const QString& strLog, const QString& strError);
    void releaseHandle();

    QString m_strDevice;
    pcap_t* m_pHandle = nullptr;
    // Set while the library dispatches; a close from inside a frame's receiver only breaks the loop then, and
    // the handle is released once the dispatch has returned.
    bool m_bInDispatch = false;
    bool m_bCloseRequested = false;
    bool m_bReadFailing = false;
    // Taken once per read, not per frame: the local time costs about as much as a whole frame otherwise does,
    // and every frame of one read was waiting when the read began.
    QDateTime m_tRead;
};
