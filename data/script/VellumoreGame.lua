-- The game's second start script: the animations of the rounds and of the
-- attic, which the game calls by name as those scenes are added.
vellumore = vellumore or {}

-- The attic. The hub calls these by name; those that end in a command send
-- it back to the attic when their animation or delay is over.
vellumore.attic = vellumore.attic or {}

-- Sends the command to the node (the attic) after the delay.
function vellumore.attic.answer(node, delay, command)
    if not node then
        return
    end
    node:beginAnimation()
    node:addSequentialAnimation({ delay = delay })
    node:addSequentialAnimation({ command = command })
end

local answer = vellumore.attic.answer

local function fadeInNode(node, duration)
    if node then
        node:setAlpha(0)
        node:show()
        node:fadeTo(1, duration)
    end
end

local function fadeOutNode(node, duration)
    if node then
        node:fadeOut(duration)
    end
end

-- A puff of dust where a box opens: sparkles that swell and fade.
function dustCloud(x, y, size)
    if not scene then
        return
    end
    local puff = scene:newChildSprite({ x = x, y = y, image = "CONTAINER_SPARKLE", section = "sceneattic" })
    puff:setAnchorPoint("center")
    puff:setScale(size / 160)
    puff:setAlpha(0.9)
    puff:beginAnimation()
    puff:beginSimultaneousAnimation()
    puff:addSequentialAnimation({ scale = size / 60, duration = 600, style = "easeInOut" })
    puff:addSequentialAnimation({ alpha = 0, duration = 600 })
    puff:endSimultaneousAnimation()
    puff:addSequentialAnimation({ visible = false })
end

function delayContainerOpening(attic)
    answer(attic, 700, "Delay keepsakecontainer opening")
    answer(attic, 1000, "Update z order")
    answer(attic, 1300, "DelaySelectedKeepsake")
    answer(attic, 1500, "ShowTutorial_KeepakeButtonsInAttic")
end

function sendKeepsakeToButton(keepsake, container, x, y, slot)
    if not keepsake then
        return
    end
    keepsake:setScale(0.3)
    keepsake:beginAnimation()
    keepsake:addSequentialAnimation({ delay = 120 * (slot or 1) })
    keepsake:beginSimultaneousAnimation()
    keepsake:addSequentialAnimation({ x = x, y = y, duration = 700, style = "easeInOut" })
    keepsake:addSequentialAnimation({ scale = 0.75, duration = 700, style = "easeInOut" })
    keepsake:endSimultaneousAnimation()
end

function sendStarToButton(star, x, y)
    if star then
        star:glideTo(x, y, 500)
    end
end

function delayUpdateButton(button, attic)
    answer(attic, 1200, "DelayUpdateButton")
end

function delayEnableScrapbookButton(button, attic)
    answer(attic, 900, "DelayScrapbookButtonUpdate")
end

function doBonusPlayButtonSparkle(button, attic)
    if button then
        button:show()
        vellumore.repeatSteps(button, {
            { scale = 1.08, style = "easeInOut", duration = 450 },
            { scale = 1.0, style = "easeInOut", duration = 450 },
            { delay = 900 },
        }, 5)
    end
    answer(attic, 600, "enablePlayBonusButton")
end

function sendKeepsakeToScrapbook(keepsake, scrapbookButton, attic)
    if keepsake and scrapbookButton then
        keepsake:setScale(1.0)
        keepsake:beginAnimation()
        keepsake:addSequentialAnimation({ delay = 400 })
        keepsake:beginSimultaneousAnimation()
        keepsake:addSequentialAnimation({ x = scrapbookButton:parentX() + 65, y = scrapbookButton:parentY() + 75,
                                          duration = 900, style = "easeInOut" })
        keepsake:addSequentialAnimation({ scale = 0.3, duration = 900, style = "easeInOut" })
        keepsake:endSimultaneousAnimation()
        keepsake:addSequentialAnimation({ visible = false })
    end
    answer(attic, 1400, "shakeScrapbook")
    answer(attic, 1600, "updateAtticConsoleButtons")
end

function delayHowToPlayScrapbookDialog(attic)
    answer(attic, 2200, "DelayDialog_HowToPlayScrapbook")
end

function delayHowToPlayKeepsakeButtonsDialog(attic)
    answer(attic, 300, "DelayDialog_HowToPlayKeepsakeButtons")
end

function shakeScrapbookButton(button)
    if button then
        button:beginAnimation()
        button:addSequentialAnimation({ rotation = 0.08, duration = 80 })
        button:addSequentialAnimation({ rotation = -0.08, duration = 120 })
        button:addSequentialAnimation({ rotation = 0.05, duration = 100 })
        button:addSequentialAnimation({ rotation = 0, duration = 80 })
    end
end

function fadeInKeepsakeButton(button, slot)
    if button then
        button:setAlpha(0)
        button:show()
        button:beginAnimation()
        button:addSequentialAnimation({ delay = 100 * (slot or 1) })
        button:addSequentialAnimation({ alpha = 1, duration = 300 })
    end
end

function fadeOutKeepsakeAndButton(button, node)
    fadeOutNode(button, 300)
    fadeOutNode(node, 300)
end

function animateOpeningScrapbook(attic)
    answer(attic, 250, "openScrapbook")
end

function animateClosingScrapbook(button, updateButtons, attic)
    if button then
        fadeInNode(button, 300)
    end
    if updateButtons == 1 then
        answer(attic, 300, "Update console titles")
        answer(attic, 350, "DelayUpdatePlayButtons")
    end
end

function endOfContainerAnimSequence(keepsake, previousRound, container, attic)
    if keepsake then
        keepsake:setAlpha(1)
        keepsake:beginAnimation()
        keepsake:addSequentialAnimation({ scale = 1.2, duration = 300, style = "easeInOut" })
        keepsake:addSequentialAnimation({ scale = 1.0, duration = 300, style = "easeInOut" })
    end
end

function delayPlayBonusButtonUpdate(button, attic)
    answer(attic, 1200, "DelayPlayBonusButtonUpdate")
end

function delaySelectedKeepsake(attic)
    answer(attic, 200, "DelaySelectedKeepsake")
end

function showCompletedKeepsakeStar(star)
    if star then
        star:setScale(0.2)
        star:setAlpha(1)
        star:show()
        star:beginAnimation()
        star:addSequentialAnimation({ scale = 0.9, duration = 250, style = "easeInOut" })
        star:addSequentialAnimation({ scale = 0.75, duration = 150 })
    end
end

function scaleKeepsakeToFullSize(button, keepsake, attic)
    if keepsake then
        keepsake:beginAnimation()
        keepsake:addSequentialAnimation({ scale = 1.0, duration = 250, style = "easeInOut" })
    end
end

function scaleStarToNormalSize(star)
    if star and star:isVisible() then
        star:beginAnimation()
        star:addSequentialAnimation({ scale = 0.75, duration = 250 })
    end
end

function fadeConsoleTitle(node)
    fadeOutNode(node, 250)
end

fadeTitleSeparator = fadeConsoleTitle
fadeConsoleRound = fadeConsoleTitle

function fadeInConsoleTitle(node)
    fadeInNode(node, 400)
end

function fadeInTitleSeparator(node)
    fadeInNode(node, 600)
end

function fadeInConsoleRound(node)
    if node then
        node:setAlpha(0)
        node:show()
        node:beginAnimation()
        node:addSequentialAnimation({ delay = 250 })
        node:addSequentialAnimation({ alpha = 1, duration = 400 })
    end
end

-- A sparkle runs along the separator when the round changes.
function sparkleWipeTitle(attic, x, y, roundChange)
    if not attic or roundChange == -1 then
        return
    end
    local glint = attic:newChildSprite({ x = x - 70, y = y, image = "CONTAINER_SPARKLE", section = "sceneattic" })
    glint:setAnchorPoint("center")
    glint:setScale(0.5)
    glint:beginAnimation()
    glint:addSequentialAnimation({ x = x + 70, y = y, duration = 600, style = "easeInOut" })
    glint:addSequentialAnimation({ alpha = 0, duration = 200 })
    glint:addSequentialAnimation({ visible = false })
end

-- Two sparkles twinkle over the lock of the box to open, again and again.
function sparkleContainer(sparkle, attic, delay, k)
    if not sparkle then
        return
    end
    sparkle:setAlpha(0)
    sparkle:show()
    sparkle:beginAnimation()
    sparkle:addSequentialAnimation({ delay = delay + 500 * k })
    vellumore.repeatSteps(sparkle, {
        { alpha = 1, scale = 1.0, duration = 400 },
        { alpha = 0, scale = 0.4, duration = 500 },
        { delay = 300 },
    }, 5)
end

function sparkleContainerSound(sparkle, attic, delay)
    answer(attic, delay, "PlaySparkleContainerSound")
end

-- The vignettes: the next picture and its button fade in. The button takes
-- no click until the picture is in: the second click of a double click
-- (or any click while the picture changes) would otherwise pass the new
-- picture by unseen. It is still transparent while it is disabled, so its
-- grey frame never shows.
function fadeInVignette(picture, button)
    fadeInNode(picture, 600)
    if button then
        button:setEnabled(false)
        button:setAlpha(0)
        button:show()
        button:beginAnimation()
        button:addSequentialAnimation({ delay = 600 })
        button:addSequentialAnimation({ call = function(node) node:setEnabled(true) end })
        button:addSequentialAnimation({ alpha = 1, duration = 300 })
    end
end

-- The scrapbook. The book calls these by name: the fades of its pages'
-- nodes, the turning leaf (the global scrapbookPageFlip) and the delays
-- after which it is told to go on.
vellumore.scrapbook = vellumore.scrapbook or {}

-- Runs the delay on the node, then sends the command to the book.
function vellumore.scrapbook.answerTo(node, book, delay, command)
    if not node or not book then
        return
    end
    node:beginAnimation()
    node:addSequentialAnimation({ delay = delay })
    node:addSequentialAnimation({ command = command, target = book })
end

-- Fades the node in to the alpha the book gave it, after the delay.
function fadeInOnScrapbook(delay, node)
    if not node then
        return
    end
    -- A fade-out still running is given up.
    node:cancelAnimations()
    local alpha = node:alpha()
    if alpha <= 0 then
        alpha = 1
    end
    node:setAlpha(0)
    node:show()
    node:beginAnimation()
    if delay and delay > 0 then
        node:addSequentialAnimation({ delay = delay })
    end
    node:addSequentialAnimation({ alpha = alpha, duration = 250 })
end

-- Fades the node out and hides it; its alpha is put back for the next
-- fade-in.
function fadeOutOnScrapbook(delay, node)
    if not node or not node:isVisible() then
        return
    end
    node:cancelAnimations()
    local alpha = node:alpha()
    node:beginAnimation()
    node:addSequentialAnimation({ alpha = 0, duration = 150 })
    node:addSequentialAnimation({ visible = false })
    node:addSequentialAnimation({ alpha = alpha, duration = 0 })
end

local function turnLeaf(direction)
    local leaf = scrapbookPageFlip
    if not leaf then
        return
    end
    leaf:beginAnimation()
    leaf:addSequentialAnimation({ visible = true })
    leaf:addSequentialAnimation({ startframe = 0, endframe = leaf:frameCount() - 1, frametime = 50, loops = 1,
                                  direction = direction })
    leaf:addSequentialAnimation({ visible = false })
end

function flipRightPage()
    turnLeaf("forward")
end

function flipLeftPage()
    turnLeaf("backward")
end

function delayScrapbookCloseButtonEnabled(book)
    vellumore.scrapbook.answerTo(book:component("BUTTON_CLOSE_SCRAPBOOK"), book, 700,
                                 "DelayScrapbookCloseButtonEnabled")
end

function delayUpdateScrapbookTitleAndIcon(book)
    vellumore.scrapbook.answerTo(book:component("PAGE_EDGE_RIGHT"), book, 275, "DelayUpdateScrapbookTitleAndIcon")
end

function delayScrapbookPageTitle(book, label)
    vellumore.scrapbook.answerTo(label, book, 275, "DelayScrapbookPageTitle")
end

function delayScrapbookPageIcon(book, icon)
    vellumore.scrapbook.answerTo(icon, book, 275, "DelayScrapbookPageIcon")
end
