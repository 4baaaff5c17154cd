// Test bench example: tests a stand-in device behind a process device ("DUT", testbench-dut.sh).
// "to" is the test object, "so" the script host. The tree is built when the project connects; every project
// start runs a new series, and its end writes the HTML report beside the project.

var temperatureTest = null;

function connect() {
    to.setProjectName("Test bench example");
    to.setProjectInfo("A shell script stands in for the device");
    to.setTestName("Smoke test");
    to.setTestInfo("Answers of the device to its commands");
    to.setTestVersion("1.0");
    to.setDutName("DUT");
    to.setDutInfo("testbench-dut.sh");
    to.setDutVersion("SN 0001");
    to.setTesterName("Vorantis");

    // Passes on "PONG", fails on an error line.
    to.createTest("Ping", "sendPing", 2000).createCondition(2000, "PONG", "^PONG$", "^ERR");

    // The version number is captured and kept as a marker of the run.
    var version = to.createTest("Version", "sendVersion", 2000);
    version.createCondition(2000, "Version", "^VERSION (\\S+)$", "^ERR").setCallback("versionSeen");

    // No condition: the callback below decides from the value.
    temperatureTest = to.createTest("Temperature", "sendTemperature", 2000);

    // Expects "OK", gets an error line: fails.
    to.createTest("Unknown command", "sendUnknown", 2000).createCondition(2000, "OK", "^OK$", "^ERR");

    // The device stays silent: fails by time-out.
    to.createTest("Silent", "sendSilent", 1000).createCondition(1000, "Answer", "^.+$");

    // Passes once nothing came from the device for half a second.
    to.createTest("Settle", "settle", 2000).createDelay(500, "Quiet", ".*");

    // Needs an operator: created unticked, so an unattended run skips it. Tick it to be asked.
    var operator = to.createTest("Operator check", "askOperator", 60000);
    operator.createCondition(60000, "Answer", "^Yes$", "^No$");
    operator.setActive(false);
}

function start() {
    to.prepareRestart();
    to.start();
}

function stop() {
}

function disconnect() {
}

function sendPing(testIndex) {
    so.sendMessage("PING");
}

function sendVersion(testIndex) {
    so.sendMessage("VERSION?");
}

function versionSeen(testIndex, conditionIndex) {
    var test = to.getTest(testIndex);
    var text = test.getCondition(Number(conditionIndex)).getCapturedText();
    if (text !== "")
        test.storeMarker("Firmware " + text);
}

function sendTemperature(testIndex) {
    so.sendMessage("TEMP?");
}

so.callbackCreate("^TEMP=", "temperatureSeen");

function temperatureSeen(time, source, payload, metadata) {
    if (temperatureTest === null || temperatureTest.getState() !== 2)
        return;
    var value = parseFloat(payload.substring(5));
    if (value >= 15 && value <= 30)
        temperatureTest.passed("Temperature " + value + " within 15..30");
    else
        temperatureTest.failed("Temperature " + value + " outside 15..30");
}

function sendUnknown(testIndex) {
    so.sendMessage("HELLO");
}

function sendSilent(testIndex) {
    so.sendMessage("SILENT");
}

function settle(testIndex) {
}

function askOperator(testIndex) {
    var dialog = to.createCustomDialog(to.getTest(testIndex), "Operator check", "Is the device's LED green?");
    dialog.addAnswer("Yes");
    dialog.addAnswer("No");
    dialog.show();
}

function testsFinished(totalRuns, failedRuns) {
    so.trace("Series finished: " + failedRuns + " of " + totalRuns + " runs failed");
    to.generateHtmlReport();
}
