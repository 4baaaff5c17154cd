// Cost of the value that every hop of every message pays: construction, copies and a queued emit
// across threads, in messages per second.
#include "app/message.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>

namespace {

// Builds one message with a source, a timestamp, a line of text and a channel string, plus a
// 64-byte payload, so the copy and emit benchmarks move a value with every field filled.
Message sampleMessage()
{
    Message msg(QStringLiteral("ComDevice1"), QString(), QDateTime::currentDateTime(),
                QStringLiteral("0123456789 a line of received text"), QStringLiteral("stdout"));
    msg.m_baPayload = QByteArray(64, 'x');
    return msg;
}

void BM_MessageConstruct(benchmark::State& state)
{
    // The strings and the timestamp are made once outside the loop, so each iteration times only
    // the constructor; DoNotOptimize keeps the unused object from being dropped.
    const QString strSource = QStringLiteral("ComDevice1");
    const QString strText = QStringLiteral("0123456789 a line of received text");
    const QDateTime t = QDateTime::currentDateTime();
    for (auto _ : state) {
        Message msg(strSource, QString(), t, strText, QString());
        benchmark::DoNotOptimize(msg);
    }
    // Reports constructions per second instead of time per iteration.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MessageConstruct);

void BM_MessageCopy(benchmark::State& state)
{
    // Copies the filled sample, so the payload and every string field take part in each copy.
    const Message original = sampleMessage();
    for (auto _ : state) {
        Message copy(original);
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MessageCopy);

class Sender : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    // The signal takes the message by value; over the queued connection the argument travels
    // inside the event, which is why main registers the message metatype first.
    void signalMessage(Message mMsg);
};

class Counter : public QObject
{
    Q_OBJECT
public:
    QSemaphore* m_pDone = nullptr;
    qint64 m_iExpected = 0;
    qint64 m_iCount = 0;
public Q_SLOTS:
    // Runs in the worker thread once for each delivered message; when the count reaches the batch
    // size it releases the semaphore exactly once, waking the benchmark loop.
    void slotMessage(Message mMsg)
    {
        benchmark::DoNotOptimize(mMsg);
        if (++m_iCount == m_iExpected)
            m_pDone->release();
    }
};

// Emits a batch of messages from this thread to a receiver in a worker thread and waits until all arrived.
void BM_MessageQueuedEmit(benchmark::State& state)
{
    const qint64 iBatch = state.range(0);
    QThread thread;
    Counter counter;
    QSemaphore done;
    counter.m_pDone = &done;
    counter.moveToThread(&thread);
    Sender sender;
    QObject::connect(&sender, &Sender::signalMessage, &counter, &Counter::slotMessage, Qt::QueuedConnection);
    thread.start();
    const Message msg = sampleMessage();
    for (auto _ : state) {
        // Reset before emitting; the previous batch is fully counted because the loop waited on
        // the semaphore.
        counter.m_iCount = 0;
        counter.m_iExpected = iBatch;
        for (qint64 i = 0; i < iBatch; ++i)
            Q_EMIT sender.signalMessage(msg);
        // Blocks until all iBatch messages have reached the slot, so each iteration times both the
        // emits and the delivery.
        done.acquire();
    }
    // Stops the worker's event loop and joins it before the counter and the thread go out of
    // scope.
    thread.quit();
    thread.wait();
    state.SetItemsProcessed(state.iterations() * iBatch);
}
// Real time is measured because delivery happens in another thread, whose work the calling
// thread's processor time would not show.
BENCHMARK(BM_MessageQueuedEmit)->Arg(10000)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    registerMessageMetaType();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "bench_message.moc"
