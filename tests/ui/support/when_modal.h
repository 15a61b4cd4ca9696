// Acting on a modal dialog from inside the test while exec() runs it.
#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>

namespace tavrin::test {

// Acts on the modal dialog of type T once exec() shows it; `act` returns false to be asked
// again a little later (waiting for progress, say).
template <class T>
void WhenModal(std::function<bool(T*)> act) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (dialog && act(dialog)) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

}  // namespace tavrin::test
