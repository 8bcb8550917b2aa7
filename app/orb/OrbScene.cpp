/*
 * Copies the state of the two models into one plain value, so that later changes in them do not
 * reach a scene already taken.
 */
#include "app/orb/OrbScene.h"

#include "app/orb/BubbleController.h"
#include "core/notifications/Bubble.h"

OrbScene OrbScene::from(const Bubble& bubble, const BubbleController& ui)
{
    OrbScene scene;
    scene.apps = bubble.watched();
    for (const WatchedApp& app : scene.apps)
        scene.counts.emplace(app.bundleID, bubble.unreadCount(app.bundleID));
    scene.selected = ui.selectedApp();
    scene.lifted = ui.liftedApp();
    scene.armed = ui.armedApp();
    scene.holding = ui.holdingHub();
    scene.dropping = ui.dropping();
    // The drop state counts twice: as its own field and, with the splash and openness, in the
    // agitation.
    scene.agitation = BubbleController::agitationFor(ui.dropping(), ui.splash(), ui.isOpen());
    return scene;
}
