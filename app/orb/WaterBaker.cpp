#include "app/orb/WaterBaker.h"

#include "app/orb/WaterPictures.h"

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
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

} // namespace

void ThreadWaterBaker::submit(double level, QSizeF size, double scale, QObject* context, Done done)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    QPointer<QObject> guard(context);
    bakePool().start([level, size, scale, guard, done = std::move(done)]() mutable {
        // Only this pool's thread; the main thread keeps its priority.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
        std::vector<QImage> frames = WaterPictures::bake(level, size, scale);
        // Back through the application object, which outlives every context; the guard is
        // read on the main thread only.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done = std::move(done), frames = std::move(frames)]() mutable {
                if (guard)
                    done(std::move(frames));
            },
            Qt::QueuedConnection);
    });
}

void ThreadWaterBaker::waitForIdle()
{
    bakePool().waitForDone();
}
