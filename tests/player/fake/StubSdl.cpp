// Stands in for SDL2 under its file name but lacks the entry points the player's output needs:
// the player must refuse to use it rather than call through a missing function.
extern "C" __attribute__((visibility("default"))) int SDL_Init(unsigned) {
    return -1;
}
