#pragma once
#include <QObject>
#include <cstdint>
#include <functional>

namespace platform {

// Where a C library posts its messages: post(context, msg, wParam, lParam), from any thread.
extern "C" {
struct TPostTarget {
    void* context;
    void (*post)(void* context, uint32_t msg, uintptr_t wParam, intptr_t lParam);
};
}

// A hidden target for messages posted from other threads (the player library's notifications).
// Messages arrive on the thread that owns this object, in posting order, through OnMessage.
// Whoever posts must be done (the player released) before this object goes.
class TNotifyWindow : public QObject {
    Q_OBJECT
public:
    explicit TNotifyWindow(QObject* parent = nullptr);
    ~TNotifyWindow() override;

    // The C structure handed to the library; valid as long as this object lives.
    const TPostTarget& Target() const { return target_; }

    std::function<void(uint32_t msg, uintptr_t wParam, intptr_t lParam)> OnMessage;

protected:
    bool event(QEvent* e) override;

private:
    TPostTarget target_{};
};

} // namespace platform
