// Resource ids shared by the resource script and the code.
#pragma once

#define IDS_PLUGIN_NAME 1
#define IDS_DESCRIPTION 2
#define IDS_SHORT_VERSION 3
