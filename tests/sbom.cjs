// SPDX-FileCopyrightText: 2026 num_comps developers
// SPDX-License-Identifier: MIT
// Validates a CycloneDX SBOM as the tools that read it would: the CycloneDX
// project's own library, strictly, against CycloneDX 1.6; every package URL
// with the package-url project's parser; every licence expression with an
// SPDX expression parser (test_package.py checks that "dependencies"
// names only the document's bom-refs). Then prints what it says in lines
// that a shell test can read:
//   serial URN
//   application NAME VERSION SHA256 ACKNOWLEDGEMENT LICENCE...
//   os NAME VERSION
//   component NAME VERSION PURL-TYPE PURL-NAMESPACE DISTRO ACKNOWLEDGEMENT LICENCE...
//   library COMPONENT DEBIAN-PACKAGE MEMBERS FILE ACKNOWLEDGEMENT LICENCE...
// A library is a file the linker copied code from, nested in the component
// of its source package.
// Usage: node sbom.cjs FILE (the modules are found through NODE_PATH).
'use strict'
const fs = require('fs')
const { Validation } = require('@cyclonedx/cyclonedx-library')
const { PackageURL } = require('packageurl-js')
const parseSpdx = require('spdx-expression-parse')

function fail (message) {
  console.error(`sbom.cjs: ${message}`)
  process.exit(1)
}

async function main (file) {
  const text = fs.readFileSync(file, 'utf8')
  const errors = await new Validation.JsonStrictValidator('1.6').validate(text)
  if (errors !== null) fail(JSON.stringify(errors, null, 2))
  const bom = JSON.parse(text)
  // One expression, parsed, and how it was arrived at.
  const licence = (licences) => {
    if (!licences || licences.length !== 1) fail(`not one licence: ${JSON.stringify(licences)}`)
    parseSpdx(licences[0].expression) // throws on one that does not parse
    return [licences[0].acknowledgement || '-', licences[0].expression]
  }
  console.log(['serial', bom.serialNumber].join(' '))
  const app = bom.metadata.component
  console.log(['application', app.name, app.version, app.hashes[0].content, ...licence(app.licenses)].join(' '))
  for (const component of bom.components) {
    if (component.type === 'operating-system') {
      console.log(['os', component.name, component.version || '-'].join(' '))
      continue
    }
    const purl = PackageURL.fromString(component.purl) // throws on one that does not parse
    console.log(['component', component.name, component.version, purl.type, purl.namespace,
      (purl.qualifiers && purl.qualifiers.distro) || '-', ...licence(component.licenses)].join(' '))
    for (const library of component.components || []) {
      const prop = (name) => {
        const found = (library.properties || []).filter((p) => p.name === `num_comps:${name}`)
        if (found.length !== 1) fail(`${library.name} of ${component.name} has not one num_comps:${name}`)
        return found[0].value
      }
      console.log(['library', component.name, prop('package'), prop('members'), prop('file'),
        ...licence(library.licenses)].join(' '))
    }
  }
}

main(process.argv[2]).catch((e) => fail(e.stack || e))
