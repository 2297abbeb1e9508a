// Validates the HED annotations of a BIDS dataset with the npm package
// hed-validator: its sidecars and the tab-separated files they describe.
// Usage: node hed_validate.js HED_VALIDATOR_MODULE DATASET
// Prints one line per issue ("error CODE: message (file)"); exits 1 when an
// error was found, 2 when the dataset could not be read.
const [, , modulePath, root] = process.argv;
const {BidsDataset, BidsDirectoryAccessor} = require(modulePath);

function report(issues) {
    let errors = 0;
    for (const issue of issues) {
        const where =
            issue.file && issue.file.relativePath ? issue.file.relativePath : issue.location || '';
        console.log(
            `${issue.severity} ${issue.subCode || issue.code}: ${issue.issueMessage} (${where})`);
        errors += issue.severity === 'error' ? 1 : 0;
    }
    return errors;
}

async function main() {
    const [dataset, creationIssues] = await BidsDataset.create(root, BidsDirectoryAccessor);
    if (!dataset) {
        report(creationIssues);
        console.log('error: the dataset could not be read');
        process.exit(2);
    }
    const issues = [...creationIssues, ...(await dataset.validate())];
    const files = [...dataset.sidecarMap.keys()].length;
    const errors = report(issues);
    console.log(
        `hed-validator: ${files} sidecars, ${errors} errors, ${issues.length - errors} warnings`);
    process.exit(errors > 0 ? 1 : 0);
}

main().catch((e) => {
    console.log(`error: ${e.stack || e}`);
    process.exit(2);
});
