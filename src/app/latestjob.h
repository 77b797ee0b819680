#pragma once

#include <QObject>
#include <QThreadPool>
#include <functional>
#include <memory>

// Runs work for a tool window off the GUI thread, one job at a time, and hands its result back
// on the GUI thread, unless a newer job has been started since: the window shows only the latest
// state and the main window never waits for it.
class LatestJob : public QObject {
public:
    explicit LatestJob(QObject* parent = nullptr)
        : QObject(parent)
    {
        m_pool.setMaxThreadCount(1);
    }
    ~LatestJob() override { m_pool.waitForDone(); }

    template <typename Work, typename Done> void start(Work work, Done done)
    {
        const quint64 generation = ++m_started;
        ++m_pending;
        m_pool.start([this, generation, work = std::move(work), done = std::move(done)]() mutable {
            // A job that fails (out of memory, say) shows nothing new rather than ending the
            // program from a pool thread.
            std::shared_ptr<decltype(work())> result;
            try {
                result = std::make_shared<decltype(work())>(work());
            } catch (...) {
            }
            // Queued on this object: dropped by Qt if the object is gone by then.
            QMetaObject::invokeMethod(
                this,
                [this, generation, result, done = std::move(done)]() mutable {
                    --m_pending;
                    if (result && generation == m_started)
                        done(std::move(*result));
                },
                Qt::QueuedConnection);
        });
    }

    // Forgets the jobs started so far: their results are dropped.
    void cancel() { ++m_started; }
    // True while a started job's result has not come back to the GUI thread.
    bool busy() const { return m_pending > 0; }

private:
    QThreadPool m_pool;
    quint64 m_started = 0;
    int m_pending = 0;
};
