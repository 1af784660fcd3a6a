-- The current location on the journal's map: warm sparks rising round its
-- seal (dLocus) while gActive is 1.
gActive = 0
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(60)
SetTexture("images/spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + fRange(Vec2(-14, -10), Vec2(14, 8)))
pVelocity:Init(fRange(Vec2(-8, -36), Vec2(8, -16)))
pColor:Init(Color(1, 0.8, 0.45, 1))
pScale:Init(fRange(0.15, 0.35))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(pColor, fFade(pAge, 0, 200, 0.9, 1100, 0)))
Anim(fExpire(fLess(1300, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  CreateParticles(rate(gActive == 1 and 24 or 0, seconds * 1000))
end
