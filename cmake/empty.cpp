// Keeps the core library valid while a folder of it has no sources yet.
