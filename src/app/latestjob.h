#pragma once

#include <QCoreApplication>
#include <QEvent>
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

    // The work begins once the paints already asked for have been done: a change's listeners
    // start their jobs before the main window paints the change, and the work would take the
    // cores from that paint. A job started again before that begins only the newest.
    template <typename Work, typename Done> void start(Work work, Done done)
    {
        const quint64 generation = ++m_started;
        ++m_pending;
        auto begin = [this, generation, work = std::move(work), done = std::move(done)]() mutable {
            if (generation != m_started) {
                --m_pending;
                return;
            }
            run(generation, std::move(work), std::move(done));
        };
        // Widgets ask for their paints at Qt::LowEventPriority; this comes after those.
        QCoreApplication::postEvent(
            this, new Begin(std::move(begin)), static_cast<int>(Qt::LowEventPriority) - 1);
    }

    // Forgets the jobs started so far: their results are dropped.
    void cancel() { ++m_started; }
    // True while a started job's result has not come back to the GUI thread.
    bool busy() const { return m_pending > 0; }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != beginType())
            return QObject::event(event);
        static_cast<Begin*>(event)->begin();
        return true;
    }

private:
    static QEvent::Type beginType()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    struct Begin : QEvent {
        explicit Begin(std::function<void()> function)
            : QEvent(beginType())
            , begin(std::move(function))
        {
        }
        std::function<void()> begin;
    };

    template <typename Work, typename Done> void run(quint64 generation, Work work, Done done)
    {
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

    QThreadPool m_pool;
    quint64 m_started = 0;
    int m_pending = 0;
};
