// resource.h - identifiers shared by the resource script and the code.
#pragma once

#define IDS_APP_NAME 1
#define IDD_SETTINGS 101
