#pragma once
// The data layer's settings and archivable records, declared once at start-up.
#include <string>

// Declares the settings of the data layer ("dbPassphrase") and registers its archivable
// records with the keyed archiver. The app calls it at start-up, tests before they use the
// store; calling it again changes nothing.
void registerDataSettings();

// The passphrase the store is keyed with: the setting "dbPassphrase"
// (MAZZOLIN_DB_PASSPHRASE). A secret: never log it.
std::string databasePassphrase();

