// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into the ThreadSanitizer build's test programs only.
//
// Qt's libraries are not built with ThreadSanitizer, so it cannot see the
// hand-offs Qt makes inside them: a queued call or event passed from one
// thread's event queue to another's (guarded by a futex it never sees), and
// a QWaitCondition that lets go of the caller's QMutex while it waits. Both
// would be reported as races in our code that are none. Each such entry
// point our code calls is wrapped here and tells the sanitizer what Qt does:
//   - a call, signal or event posted to another thread happens before it is
//     delivered there (an event by its address; the queued calls, signals
//     and deleteLater by one token, so a thread that emits a signal is in
//     order with any queued call delivered after it: a lost race there is
//     possible, a false report not);
//   - a call that blocks until the other thread ran it happens after that;
//   - QWaitCondition::wait unlocks the QMutex and locks it again.
// The wrappers call Qt's own functions (dlvsym, RTLD_NEXT) and change
// nothing else.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QMutex>
#include <QWaitCondition>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

extern "C" {
void __tsan_acquire(void *addr);
void __tsan_release(void *addr);
void __tsan_mutex_pre_lock(void *addr, unsigned flags);
void __tsan_mutex_post_lock(void *addr, unsigned flags, int recursion);
int __tsan_mutex_pre_unlock(void *addr, unsigned flags);
void __tsan_mutex_post_unlock(void *addr, unsigned flags);
}

namespace {

char queued;   // released by each queued call and signal, acquired by each queued call delivered
char finished; // released after a blocking call ran, acquired by its caller

template <typename Fn>
Fn real(const char *name)
{
    void *f = dlvsym(RTLD_NEXT, name, "Qt_6");
    if (!f) {
        std::fprintf(stderr, "tsan: Qt has no %s\n", name);
        std::abort();
    }
    return reinterpret_cast<Fn>(f);
}

// Each event is delivered through notifyInternal2, which calls this first
// with the receiver, the event and the result. Only a queued call (a slot,
// a functor, a deleteLater) or an event someone posted carries what its
// sender wrote; a socket's or a timer's does not.
bool delivered(void **data)
{
    auto *event = static_cast<QEvent *>(data[1]);
    if (event->type() == QEvent::MetaCall || event->type() == QEvent::DeferredDelete)
        __tsan_acquire(&queued);
    __tsan_acquire(event);
    return false; // the event goes on as usual
}

[[maybe_unused]] const bool registered = QInternal::registerCallback(QInternal::EventNotifyCallback, delivered);

// A blocking call's slot object, which says when the other thread has run it.
class Announced final : public QtPrivate::QSlotObjectBase
{
public:
    explicit Announced(QtPrivate::QSlotObjectBase *inner) : QSlotObjectBase(&impl), m_inner(inner) {}

private:
    static void impl(int which, QSlotObjectBase *self, QObject *receiver, void **args, bool *ret)
    {
        auto *me = static_cast<Announced *>(self);
        switch (which) {
        case Destroy:
            // Whichever thread lets go of it last, the call has run.
            __tsan_acquire(&finished);
            me->m_inner->destroyIfLastRef();
            delete me;
            break;
        case Call:
            me->m_inner->call(receiver, args);
            __tsan_release(&finished);
            break;
        case Compare:
            *ret = false;
            break;
        }
    }

    QtPrivate::QSlotObjectBase *m_inner;
};

void lockedAgain(QMutex *m)
{
    __tsan_mutex_pre_lock(m, 0);
    __tsan_mutex_post_lock(m, 0, 0);
}

void letGo(QMutex *m)
{
    __tsan_mutex_pre_unlock(m, 0);
    __tsan_mutex_post_unlock(m, 0);
}

} // namespace

bool QMetaObject::invokeMethodImpl(QObject *object, QtPrivate::QSlotObjectBase *slot, Qt::ConnectionType type,
                                   void *ret)
{
    using Fn = bool (*)(QObject *, QtPrivate::QSlotObjectBase *, Qt::ConnectionType, void *);
    static const Fn fn = real<Fn>("_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    if (type != Qt::BlockingQueuedConnection) {
        __tsan_release(&queued);
        return fn(object, slot, type, ret);
    }
    auto *announced = new Announced(slot);
    __tsan_release(&queued);
    const bool ok = fn(object, announced, type, ret);
    __tsan_acquire(&finished);
    return ok;
}

void QMetaObject::activate(QObject *sender, const QMetaObject *m, int local, void **argv)
{
    using Fn = void (*)(QObject *, const QMetaObject *, int, void **);
    static const Fn fn = real<Fn>("_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    __tsan_release(&queued);
    fn(sender, m, local, argv);
}

void QCoreApplication::postEvent(QObject *receiver, QEvent *event, int priority)
{
    using Fn = void (*)(QObject *, QEvent *, int);
    static const Fn fn = real<Fn>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    __tsan_release(event);
    fn(receiver, event, priority);
}

void QObject::deleteLater()
{
    using Fn = void (*)(QObject *);
    static const Fn fn = real<Fn>("_ZN7QObject11deleteLaterEv");
    __tsan_release(&queued);
    fn(this);
}

bool QWaitCondition::wait(QMutex *m, QDeadlineTimer deadline)
{
    using Fn = bool (*)(QWaitCondition *, QMutex *, QDeadlineTimer);
    static const Fn fn = real<Fn>("_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    letGo(m);
    const bool woken = fn(this, m, deadline);
    lockedAgain(m);
    return woken;
}

bool QWaitCondition::wait(QMutex *m, unsigned long ms)
{
    using Fn = bool (*)(QWaitCondition *, QMutex *, unsigned long);
    static const Fn fn = real<Fn>("_ZN14QWaitCondition4waitEP6QMutexm");
    letGo(m);
    const bool woken = fn(this, m, ms);
    lockedAgain(m);
    return woken;
}
