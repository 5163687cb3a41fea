/*
 * Loads three libraries one after another on a thread started at construction; Wait and the
 * destructor join that thread only once.
 */
#include "app/LibraryLoader.h"

#include "audio/uLameExport.h"
#include "audio/uM4REncoder.h"
#include "audio/uZEZadedeDllExport.h"

TLibraryLoader::TLibraryLoader(const QString& programFolder)
    : thread_([programFolder] {
          LoadZEZadede(programFolder);
          LoadLame(programFolder);
          LoadAacPlugin(programFolder);
      }) {}

TLibraryLoader::~TLibraryLoader() {
    Wait();
}

void TLibraryLoader::Wait() {
    if (thread_.joinable()) thread_.join();
}
