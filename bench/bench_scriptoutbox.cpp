// A test window's burst through its outbox into a slower simulation: one script call sends 200,000 messages of
// 200 characters, and the simulation works on each a little longer than the call takes to send it. Messages per
// second until the simulation has taken the last, the most bytes waiting meanwhile (in the outbox and in the
// simulation, held or not) and the resident memory, for a call started from the event loop and one started inside
// another simulation's delivery. Reference: a panel's burst, which sends at once and waits for room in its send,
// in the same run.
#include "app/message.h"
#include "benchsupport.h"
#include "devices/receivebudget.h"
#include "scripting/script.h"
#include "scripting/scriptoutbox.h"
#include "scripting/simobject.h"
#include "scripting/simthread.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <utility>

namespace {

constexpr int kMessages = 200000;
// No progress for this long: the run ends with an error instead of waiting for ever.
constexpr qint64 kStallMs = 60000;

// "Slow" counts what it takes and answers "count"; "Kick" answers "count" too, which starts the burst inside
// the delivery of its answer.
const char* const g_pszSimulation = "var n = 0;\n"
                                    "function processMessage(t, s, p, m) {\n"
                                    "  if (p === 'count') { so.sendMessage('' + n); return; }\n"
                                    "  ++n; var x = 0; for (var j = 0; j < 3000; ++j) x += j;\n"
                                    "}\n";

const QByteArray g_baBurst = "var pad = new Array(195).join('x');\n"
                             "function start() {\n"
                             "  for (var i = 1; i <= " + QByteArray::number(kMessages) + "; ++i)\n"
                             "    so.sendMessage(i + ' ' + pad);\n"
                             "}\n";

class BenchProject
{
public:
    BenchProject()
    {
        m_strFile = m_dir.filePath(QStringLiteral("bench.vop"));
        write(QStringLiteral("sim.js"), g_pszSimulation);
        write(QStringLiteral("burst.js"), g_baBurst);
        QSettings settings(m_strFile, QSettings::IniFormat);
        for (const char* pszKey : {"SimObject1", "SimObject2"}) {
            settings.beginGroup(QLatin1String(pszKey));
            settings.setValue(QStringLiteral("SimObjectType"), QStringLiteral("Script"));
            settings.setValue(QStringLiteral("FileName"), QStringLiteral("sim.js"));
            settings.endGroup();
        }
        settings.setValue(QStringLiteral("Burst/FileName"), QStringLiteral("burst.js"));
        settings.setValue(QStringLiteral("Burst/Title"), QStringLiteral("Bench"));
    }

    std::unique_ptr<SimObject> openSimulation(const QString& strKey) const
    {
        auto pSim = std::make_unique<SimObject>(nullptr, m_strFile, strKey);
        if (!pSim->open(strKey))
            return nullptr;
        pSim->startDevice();
        return pSim;
    }

    QTemporaryDir m_dir;
    QString m_strFile;

private:
    void write(const QString& strName, const QByteArray& baText) const
    {
        QFile file(m_dir.filePath(strName));
        if (file.open(QIODevice::WriteOnly))
            file.write(baText);
    }
};

Message countRequest()
{
    return Message(QStringLiteral("Bench"), QString(), QDateTime::currentDateTime(), QStringLiteral("count"),
                   QString());
}

// state.range(0): 0 starts the burst from the event loop, 1 inside "Kick"'s delivery. bOutbox: the test window's
// way (the outbox), otherwise a panel's (at once).
void runBurst(benchmark::State& state, bool bOutbox)
{
    const bool bInDelivery = state.range(0) != 0;
    BenchProject project;
    std::unique_ptr<SimObject> pSlow = project.openSimulation(QStringLiteral("SimObject1"));
    std::unique_ptr<SimObject> pKick = project.openSimulation(QStringLiteral("SimObject2"));
    if (!pSlow || !pKick) {
        state.SkipWithError("open failed");
        return;
    }
    Script script(nullptr, nullptr);
    script.readSettings(project.m_strFile, QStringLiteral("Burst"), project.m_dir.path());
    if (!script.open(nullptr, QString())) {
        state.SkipWithError("the burst's script did not open");
        return;
    }
    const ReceiveBudget& budget = pSlow->m_pThread->m_budget;
    const ReceiveBudget& heldBudget = pSlow->m_pThread->m_heldBudget;
    const qint64 iCost =
        ReceiveBudget::costOf(Message(QString(), QString(), QDateTime(), QString(200, QLatin1Char('x')), QString()));
    qint64 iMostWaiting = 0;
    double dPeakMB = residentMB();
    int iSent = 0;
    std::unique_ptr<ScriptOutbox> pOutbox;
    const auto noteWaiting = [&]() {
        iMostWaiting = qMax(iMostWaiting, (pOutbox ? pOutbox->waiting() * iCost : 0) + budget.inFlight()
                                              + heldBudget.inFlight());
        if (++iSent % 10000 == 0)
            dPeakMB = qMax(dPeakMB, residentMB());
    };
    if (bOutbox) {
        pOutbox = std::make_unique<ScriptOutbox>([&](ScriptOutbox::Kind, const Message& mMsg) {
            pSlow->sendMessage(mMsg);
            noteWaiting();
        });
        ScriptOutbox* pBox = pOutbox.get();
        QObject::connect(&script, &Script::message, pBox, [pBox, &noteWaiting](const Message& mMsg) {
            pBox->append(ScriptOutbox::Kind::Message, mMsg);
            noteWaiting();
        });
        script.setOutbox(pBox);
    } else {
        QObject::connect(&script, &Script::message, pSlow.get(), [&](const Message& mMsg) {
            pSlow->sendMessage(mMsg);
            noteWaiting();
        });
    }
    QString strCount;
    QObject::connect(pSlow.get(), &SimObject::signalVMessage, pSlow.get(),
                     [&strCount](const Message& mMsg) { strCount = mMsg.m_strPayload; });
    bool bReturned = false;
    const auto burst = [&]() {
        script.startSimulation();
        bReturned = true;
    };
    QObject::connect(pKick.get(), &SimObject::signalVMessage, pKick.get(), burst);
    const double dBeforeMB = residentMB();
    double dSeconds = 0;
    double dCallSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (bInDelivery)
            pKick->sendMessage(countRequest());
        else
            burst();
        while (!bReturned && timer.elapsed() < kStallMs)
            QCoreApplication::processEvents();
        dCallSeconds = timer.nsecsElapsed() / 1e9;
        while (pOutbox && pOutbox->waiting() > 0 && timer.elapsed() < kStallMs + 60000)
            QCoreApplication::processEvents();
        pSlow->sendMessage(countRequest());
        while (strCount.isEmpty() && timer.elapsed() < kStallMs + 120000)
            QCoreApplication::processEvents();
        dSeconds = timer.nsecsElapsed() / 1e9;
    }
    if (strCount.toInt() != kMessages)
        state.SkipWithError(qPrintable(QStringLiteral("the simulation took %1 of %2").arg(strCount).arg(kMessages)));
    state.counters["messages_per_s"] = kMessages / dSeconds;
    state.counters["call_s"] = dCallSeconds;
    state.counters["max_waiting_KiB"] = iMostWaiting / 1024.0;
    state.counters["budget_KiB"] = ReceiveBudget::s_iDefaultLimit / 1024.0;
    state.counters["rss_before_MiB"] = dBeforeMB;
    state.counters["rss_peak_MiB"] = dPeakMB;
    script.setOutbox(nullptr);
    pKick->stopDevice();
    pSlow->stopDevice();
}

void BM_TestWindowBurstThroughOutbox(benchmark::State& state)
{
    runBurst(state, true);
}
BENCHMARK(BM_TestWindowBurstThroughOutbox)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PanelBurstReference(benchmark::State& state)
{
    runBurst(state, false);
}
BENCHMARK(BM_PanelBurstReference)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(silenceQtMessages);
    registerMessageMetaType();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
