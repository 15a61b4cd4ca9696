// Posted messages: order, delivery on the window thread, and windows that went away.
#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/notification_ids.h"
#include "engine/notification_map.h"
#include "ui/platform/posted_message_window.h"
#include "ui/platform/registry_poster.h"

namespace tavrin {
namespace {

using Message = std::tuple<uint32_t, uintptr_t, intptr_t>;

// Windows and dialogs built on PostedMessageWindow append what they are handed to a Received owned
// by the test. Messages go in through RegistryPoster, PostWindowMessage() or a NotificationMap,
// wait in the event queue, and reach OnPostedMessage() when the test calls processEvents(). Each
// test therefore posts, pumps and then compares. The Received is held by reference and must be
// declared before the windows that write to it, so that it outlives them.
struct Received {
    std::vector<Message> messages;
    std::vector<std::thread::id> threads;
};

// Q_OBJECT on purpose: the station's windows are moc'ed classes over the template base.
class RecordingWindow : public PostedMessageWindow<QWidget> {
    Q_OBJECT

public:
    explicit RecordingWindow(Received& into, QWidget* parent = nullptr)
        : PostedMessageWindow<QWidget>(parent), into_(into) {}

    // Posting to itself from inside a handler must queue after what is already waiting.
    uint32_t echoId = 0;

protected:
    // Notes the thread along with the message, so a test can prove where delivery happened. The
    // echo goes out under id + 1, so it doesn't trigger another echo: 10 produces 11 and stops
    // there.
    void OnPostedMessage(uint32_t id, uintptr_t wParam, intptr_t lParam) override {
        into_.messages.emplace_back(id, wParam, lParam);
        into_.threads.push_back(std::this_thread::get_id());
        if (id == echoId) {
            PostToSelf(id + 1, wParam, lParam);
        }
    }

private:
    Received& into_;
};

// Checks the template over QDialog, and without Q_OBJECT. It records messages only and leaves
// threads empty.
class RecordingDialog : public PostedMessageWindow<QDialog> {
public:
    explicit RecordingDialog(Received& into) : into_(into) {}

protected:
    void OnPostedMessage(uint32_t id, uintptr_t wParam, intptr_t lParam) override {
        into_.messages.emplace_back(id, wParam, lParam);
    }

private:
    Received& into_;
};

}  // namespace

class PostedMessageTest : public QObject {
    Q_OBJECT

private slots:
    void messagesArriveInPostingOrderOnTheWindowThread() {
        Received received;
        RecordingWindow window(received);
        RegistryPoster poster;
        std::vector<Message> sent;
        for (uint32_t i = 0; i < 200; ++i) {
            // The ids repeat after 32 messages, but wParam is unique and so reveals a swapped
            // pair. For i = 33 the message is 4025, 33, -33; the negative lParam shows that the
            // sign survives.
            sent.emplace_back(4024 + i % 32, i, -static_cast<intptr_t>(i));
        }
        std::thread worker([&] {
            for (const auto& [id, w, l] : sent) {
                poster.Post(window.Handle(), id, w, l);
            }
        });
        // Joining first means that all 200 messages have been posted before the check that none
        // has been delivered.
        worker.join();
        QVERIFY(received.messages.empty());  // queued, never delivered inside Post
        QCoreApplication::processEvents();
        QCOMPARE(received.messages, sent);
        for (std::thread::id id : received.threads) {
            QCOMPARE(id, std::this_thread::get_id());
        }
    }

    void aMessagePostedFromAHandlerComesAfterThoseAlreadyQueued() {
        Received received;
        RecordingWindow window(received);
        window.echoId = 10;
        PostWindowMessage(window.Handle(), 10, 1, 1);
        PostWindowMessage(window.Handle(), 20, 2, 2);
        QCoreApplication::processEvents();
        // A second pass picks up the echo in case the first one left it queued.
        QCoreApplication::processEvents();
        // The handler of 10 posts 11 while 20 is already waiting, so 11 comes last.
        const std::vector<Message> expected = {{10, 1, 1}, {20, 2, 2}, {11, 1, 1}};
        QCOMPARE(received.messages, expected);
    }

    void aDestroyedWindowIsSkipped() {
        Received received;
        RegistryPoster poster;
        auto window = std::make_unique<RecordingWindow>(received);
        const WindowHandle handle = window->Handle();
        QVERIFY(poster.IsWindow(handle));
        // The three posts carry 1, 2 and 3 in lParam, so a message that slipped through would show
        // which one it was: queued before destruction, sent straight to the registry, or sent
        // through the poster.
        poster.Post(handle, 4035, 0, 1);  // queued before the window goes
        window.reset();
        QVERIFY(!poster.IsWindow(handle));
        QVERIFY(!WindowRegistry::Instance().Post(handle, 4035, 0, 2));
        poster.Post(handle, 4035, 0, 3);
        QCoreApplication::processEvents();
        QVERIFY(received.messages.empty());
    }

    void handlesAreNotReusedAfterAWindowIsGone() {
        Received received;
        WindowHandle first;
        {
            // The inner scope ends this window before the next is made. The later one may get the
            // same memory, so a handle derived from the address could repeat.
            RecordingWindow window(received);
            first = window.Handle();
        }
        RecordingWindow later(received);
        QVERIFY(later.Handle() != first);
        // Zero has to stay free to mean no window, as the last test uses it before its first
        // window exists.
        QVERIFY(later.Handle() != 0);
        QVERIFY(!WindowRegistry::Instance().Contains(first));
        QCOMPARE(WindowRegistry::Instance().Find(later.Handle()), static_cast<QObject*>(&later));
    }

    void dialogsReceiveMessagesToo() {
        Received received;
        RecordingDialog dialog(received);
        PostWindowMessage(dialog.Handle(), 4050, 1, 5);
        QCoreApplication::processEvents();
        // The extra parentheses keep the commas in the braces from being read as macro arguments.
        QCOMPARE(received.messages, (std::vector<Message>{{4050, 1, 5}}));
    }

    void theNotificationMapReachesRegisteredWindowsThroughTheRegistry() {
        Received a;
        Received b;
        RecordingWindow first(a);
        auto second = std::make_unique<RecordingWindow>(b);
        RegistryPoster poster;
        NotificationMap map(poster);
        map.RegisterWindow(first.Handle(), NOTIFY_ALARMS_CHANGED);
        map.RegisterWindow(second->Handle(), NOTIFY_ALARMS_CHANGED);
        // The window goes without being unregistered, so the map still holds its handle. Notify()
        // must skip it and still reach the first window.
        second.reset();
        map.Notify(NOTIFY_ALARMS_CHANGED, 0, 7);
        QCoreApplication::processEvents();
        QCOMPARE(a.messages, (std::vector<Message>{{NOTIFY_ALARMS_CHANGED, 0, 7}}));
        QVERIFY(b.messages.empty());
    }

    // The poll thread keeps posting while the window thread destroys windows: every post
    // either reaches a live window or is skipped, never a destroyed one.
    void postingWhileWindowsAreDestroyedIsSafe() {
        Received received;
        // Shared between the two threads, hence atomic. received needs no lock, because handlers
        // run on the window thread that also reads it.
        std::atomic<WindowHandle> target{0};
        std::atomic<bool> stop{false};
        std::thread poller([&] {
            RegistryPoster poster;
            while (!stop) {
                poster.Post(target.load(), 4045, 0, 1);
            }
        });
        for (int round = 0; round < 200; ++round) {
            auto window = std::make_unique<RecordingWindow>(received);
            target = window->Handle();
            QCoreApplication::processEvents();
            // target keeps the dead handle until the next round replaces it, so the poller goes on
            // posting to a window that is being or has been destroyed.
            window.reset();
        }
        stop = true;
        // Once the poller has ended nothing more can be queued, and the pass below deals with what
        // remains.
        poller.join();
        QCoreApplication::processEvents();
        // How many messages arrive depends on thread timing, so only their ids are checked and not
        // their number.
        for (const Message& m : received.messages) {
            QCOMPARE(std::get<0>(m), 4045u);
        }
    }
};

}  // namespace tavrin

// The .moc file is included below because the Q_OBJECT classes are defined in this .cpp, and moc's
// output needs to see their definitions.
QTEST_MAIN(tavrin::PostedMessageTest)
#include "posted_message_test.moc"
