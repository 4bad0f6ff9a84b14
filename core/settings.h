/* settings.h - the user's settings as one plain value.
 *
 * Settings is copied whole wherever it goes: from the store to the dialog, each renderer and each
 * simulation. The header is C-compatible so the core can use it; in C++ a default-constructed
 * Settings holds the defaults below. Registry loading and saving live on the Windows side
 * (windows/settings/settings_store.h); each field's registry name, range and dialog control are
 * its row in windows/settings/settings_fields.h, which a new field must join (the build says so).
 *
 * Switches are 32-bit integers: 0 is off and any other value is on. Every consumer tests for
 * non-zero; the store keeps the exact integer it finds, the dialog always writes 0 or 1. */
#ifndef GLIMMERFALL_SETTINGS_H
#define GLIMMERFALL_SETTINGS_H

#include <stdint.h>

#ifdef __cplusplus
#define GF_DEFAULT(value) = value
#else
#define GF_DEFAULT(value)
#endif

/* Glyph sets, by the value of Settings.encoding. */
enum {
    GF_ENCODING_MATRIX = 0,
    GF_ENCODING_BINARY = 1,
    GF_ENCODING_HEXADECIMAL = 2,
    GF_ENCODING_DECIMAL = 3,
    GF_ENCODING_DNA = 4,
    GF_ENCODING_KATAKANA = 5,
    GF_ENCODING_CUSTOM = 6,         /* the characters of Settings.customGlyphs */
    GF_ENCODING_COUNT = 7
};

/* Every text of Settings is an array of this many UTF-16 code units, its terminating zero
 * included; each text keeps at most its own number of units (GF_*_MAX_UNITS). */
#define GF_SETTINGS_TEXT_UNITS 1024
/* Settings.customGlyphs: the array, less its terminating zero. */
#define GF_CUSTOM_GLYPHS_UNITS GF_SETTINGS_TEXT_UNITS
#define GF_CUSTOM_GLYPHS_MAX_UNITS (GF_CUSTOM_GLYPHS_UNITS - 1)
/* Settings.message: the user's own words shown with (or instead of) the clock. */
#define GF_MESSAGE_MAX_UNITS 255

/* The clock over the rain, by the value of Settings.clock. */
enum {
    GF_CLOCK_OFF = 0,
    GF_CLOCK_TIME = 1,              /* the time, in the user's format, without seconds */
    GF_CLOCK_TIME_AND_DATE = 2,     /* the time and, under it, the date in the user's long format */
    GF_CLOCK_COUNT = 3
};

/* Settings.blankAfterMinutes: 0 never, otherwise the minutes after which the saver goes dark. */
#define GF_BLANK_AFTER_MAX_MINUTES 1440

/* Frame rates, by the value of Settings.frameRate. */
enum {
    GF_FRAME_RATE_UP_TO_60 = 0,     /* "About 60 frames a second" */
    GF_FRAME_RATE_DISPLAY = 1,      /* "The display's refresh rate" */
    GF_FRAME_RATE_30 = 2,           /* "30 frames a second (saves power)" */
    GF_FRAME_RATE_COUNT = 3
};

/* Colour palettes, by the value of Settings.palette. Green is the rain as it always was. */
enum {
    GF_PALETTE_GREEN = 0,
    GF_PALETTE_AMBER = 1,
    GF_PALETTE_BLUE = 2,
    GF_PALETTE_RED = 3,
    GF_PALETTE_WHITE = 4,
    GF_PALETTE_CUSTOM = 5,
    GF_PALETTE_COUNT = 6
};

/* Every field of Settings, in the record's order: NUMBER(type, name, default) for a number,
 * TEXT(name, units) for a UTF-16 text, empty by default. The record below is made from this list,
 * and so is the Windows side's check that each field has its row in the settings table
 * (windows/settings/settings_fields.h): a new field is added here, and the build then asks for its
 * row there by the field's name. */
#define GF_SETTINGS_FIELDS(NUMBER, TEXT)                                                           \
    NUMBER(double, density, 0.42)        /* "Glyph density", 0 sparse .. 1 dense */                \
    NUMBER(double, speed, 0.08)          /* "Glyph speed", 0 slow .. 1 fast */                     \
    NUMBER(double, bloomIntensity, 0.53) /* "Glow intensity", 0 subtle .. 1 intense */             \
    NUMBER(int32_t, encoding, 0)         /* glyph set, GF_ENCODING_* */                            \
    NUMBER(int32_t, fog, 1)                                                                        \
    NUMBER(int32_t, waves, 1)                                                                      \
    NUMBER(int32_t, panning, 0)                                                                    \
    NUMBER(int32_t, textured, 1)                                                                   \
    NUMBER(int32_t, wireframe, 0)                                                                  \
    NUMBER(int32_t, showFPS, 0)                                                                    \
    NUMBER(int32_t, bloom, 1)                                                                      \
    NUMBER(int32_t, hdr, 1)                                                                        \
    NUMBER(int32_t, monitors, 0)         /* 0 each monitor its own rain, 1 main monitor only,      \
                                            2 one rain across all monitors */                      \
    NUMBER(int32_t, palette, 0)          /* colour of the rain, GF_PALETTE_* */                    \
    NUMBER(int32_t, customColor, 0x0019FF42) /* 0x00RRGGBB, used only by GF_PALETTE_CUSTOM */      \
    NUMBER(double, glyphSize, 0.5)       /* "Glyph size", 0 half .. 0.5 as designed .. 1 double */ \
    NUMBER(int32_t, frameRate, 0)        /* GF_FRAME_RATE_* */                                     \
    NUMBER(int32_t, powerSaverOnBattery, 1) /* at most 30 frames a second on battery or battery    \
                                               saver */                                            \
    TEXT(customGlyphs, GF_CUSTOM_GLYPHS_UNITS) /* the "Custom" glyph set's characters as typed:    \
                                               zero-terminated, gf_custom_glyphs cleans them */   \
    NUMBER(int32_t, clock, 0)            /* GF_CLOCK_* */                                          \
    TEXT(message, GF_SETTINGS_TEXT_UNITS) /* the user's words, at most GF_MESSAGE_MAX_UNITS units, \
                                            zero-terminated, empty by default */               \
    NUMBER(int32_t, blankAfterMinutes, 0) /* 0 never, else dark after this many minutes (1 to    \
                                             GF_BLANK_AFTER_MAX_MINUTES) */

#define GF_SETTINGS_NUMBER_FIELD(type, name, value) type name GF_DEFAULT(value);
#define GF_SETTINGS_TEXT_FIELD(name, units) uint16_t name[units] GF_DEFAULT({});
typedef struct Settings {
    GF_SETTINGS_FIELDS(GF_SETTINGS_NUMBER_FIELD, GF_SETTINGS_TEXT_FIELD)
} Settings;
#undef GF_SETTINGS_NUMBER_FIELD
#undef GF_SETTINGS_TEXT_FIELD

#undef GF_DEFAULT

#endif /* GLIMMERFALL_SETTINGS_H */
