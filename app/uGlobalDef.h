#pragma once
// Declarations the whole shell shares. The settings reader lives in the platform layer so the
// online windows below the shell read the same file the same way.
#include "platform/Settings.h"

using platform::FillTemplate;
using platform::kSettingMaxBytes;
using platform::kSettingsFileName;
using platform::kSettingsSection;
using platform::ReadSetting;
