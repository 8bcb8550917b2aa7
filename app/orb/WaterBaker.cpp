#include "app/orb/WaterBaker.h"

#include "app/orb/WaterPictures.h"
#include "app/time/WarmThreadPool.h"
#include "core/support/Log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

namespace {

QThreadPool& bakePool()
{
    // Never destroyed: the process ends with _exit, and a bake still running then is
    // simply dropped with it.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

// Whether the pool's one thread runs; made on the first call, which comes at start.
bool bakeThreadRuns()
{
    static const bool runs = [] {
        if (WarmThreadPool::fill(bakePool(), std::chrono::seconds(5)) > 0)
            return true;
        Log::write("no thread could be made for the water: it is baked on the main thread");
        return false;
    }();
    return runs;
}

void handOver(QPointer<QObject> guard, WaterBaker::Done done, std::vector<QImage> frames)
{
    // Back through the application object, which outlives every context; the guard is
    // read on the main thread only.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, done = std::move(done), frames = std::move(frames)]() mutable {
            if (guard)
                done(std::move(frames));
        },
        Qt::QueuedConnection);
}

} // namespace

ThreadWaterBaker::ThreadWaterBaker()
    : m_hasThread(bakeThreadRuns())
{
}

void ThreadWaterBaker::submit(double level, QSizeF size, double scale, QObject* context, Done done)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    QPointer<QObject> guard(context);
    if (!m_hasThread) {
        handOver(guard, std::move(done), WaterPictures::bake(level, size, scale));
        return;
    }
    bakePool().start([level, size, scale, guard, done = std::move(done)]() mutable {
        // Only this pool's thread; the main thread keeps its priority.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
        handOver(guard, std::move(done), WaterPictures::bake(level, size, scale));
    });
}

void ThreadWaterBaker::waitForIdle()
{
    // Qt's pool also retires its threads when waited for: the kept one goes too, so this
    // is for the end of a test only.
    bakePool().waitForDone();
}
