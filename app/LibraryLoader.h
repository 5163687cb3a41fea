#pragma once
#include <QString>
#include <thread>

// Loads the player library and LAME on a helper thread from construction on, so that the dozens of
// libraries behind them load while the window and its skin are built.
class TLibraryLoader {
public:
    explicit TLibraryLoader(const QString& programFolder);
    ~TLibraryLoader();
    TLibraryLoader(const TLibraryLoader&) = delete;
    TLibraryLoader& operator=(const TLibraryLoader&) = delete;

    // Returns once both are loaded (or failed to load); call before the first player or encoder.
    void Wait();

private:
    std::thread thread_;
};
