#include "panel/PanelCommands.h"

namespace zarrikon {

void PanelCommands::key_0_Click() {}
void PanelCommands::key_1_Click() {}
void PanelCommands::key_2_Click() {}
void PanelCommands::key_3_Click() {}
void PanelCommands::key_4_Click() {}
void PanelCommands::key_5_Click() {}
void PanelCommands::key_6_Click() {}
void PanelCommands::key_7_Click() {}
void PanelCommands::key_8_Click() {}
void PanelCommands::key_9_Click() {}
void PanelCommands::key_dot_Click() {}
void PanelCommands::key_C_Click() {}
void PanelCommands::key_XandR_Click() {}
void PanelCommands::key_RU_Click() {}
void PanelCommands::key_RD_Click() {}
void PanelCommands::key_XU_Click() {}
void PanelCommands::key_XD_Click() {}
void PanelCommands::key_SWAP_Click() {}
void PanelCommands::key_RequX_Click() {}
void PanelCommands::keyX_equR_Click() {}
void PanelCommands::key_Lend_Click() {}
void PanelCommands::key_middle_Click() {}
void PanelCommands::key_Uend_Click() {}
void PanelCommands::key_WWV_click() {}
void PanelCommands::key_CHU_Click() {}
void PanelCommands::key_W1AW_Click() {}
void PanelCommands::Beacons_Click() {}

}  // namespace zarrikon
