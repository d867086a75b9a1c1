#pragma once
// Registers the shared views with the layout loader: the view classes their layout files use
// and the owners of "CustomPopView" and "PopView" (so every layout file can be checked against
// its owner). The app calls it at start-up; the views call it themselves before their first
// load, and calling it again changes nothing.
void registerViewClasses();
