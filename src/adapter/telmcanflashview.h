// Where a flashing run reports progress, silences and its end, so that the adapter object drives a run
// without knowing its window (or with none, in daemon mode).
#pragma once

#include <QString>
#include <QtGlobal>

// What a flashing run shows: the Firmware tab of the adapter dialog. The adapter object drives the run and
// reports to whatever view it has; without one (no dialog opened yet, daemon mode) nothing is shown.
class TelmCanFlashView
{
public:
    virtual ~TelmCanFlashView() = default;
    virtual void slotFlashClearFile() = 0;
    virtual void slotFlashShowFileVersion(QString strVersion) = 0;
    // Percent of the image the adapter has confirmed, 0 to 100.
    virtual void slotFlashProgress(int iPercent) = 0;
    virtual void slotFlashFinished() = 0;
    // The run ended unfinished because the device stopped: back to idle, the progress shown is kept.
    virtual void slotFlashStopped() = 0;
    // No answer came within the answer time; the chunk is being sent again. iMsSinceAnswer counts from the last
    // answer of the run, or from its start when none came yet.
    virtual void slotFlashNotAnswering(qint64 iMsSinceAnswer) = 0;
    // The adapter answers again.
    virtual void slotFlashAnswered() = 0;
};
