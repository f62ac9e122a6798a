// learnsched: the workbench's window.
#include "ui/qt/application.h"

int main(int argc, char** argv) { return learnsched::qt::runApplication(argc, argv); }
